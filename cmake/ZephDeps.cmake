# Every library comes from a Debian package (see scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# glm is header-only; Debian ships a CMake config.
find_package(glm CONFIG REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

# Desktop front-end (platform/render): window and input, GL, text, glTF, stb image I/O.
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(OpenGL REQUIRED)
find_package(TinyGLTF CONFIG REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# Online: ENet transport, MessagePack (header-only), CLI11, hiredis for the room directory.
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
find_package(CLI11 CONFIG REQUIRED)

# Physics (platform/physics).
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

# Self-hosted play (server/master, platform/web): TLS for HTTPS and the secure WebSocket.
find_package(OpenSSL REQUIRED)
