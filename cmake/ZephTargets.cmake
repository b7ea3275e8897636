# zeph_library(NAME SOURCES ... DEPS ...): a static library whose include root is the repo root,
# so includes read "platform/engine/world.h" and show the direction of dependencies.
function(zeph_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Libraries that hold reflected component types register them from static initialisers;
# link them whole so no registration is dropped by the linker. The library may also appear as a
# plain dependency (directly or through another library): the whole copy comes first, so the
# plain one adds nothing.
function(zeph_link_whole target)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE ${lib})
    target_link_options(${target} PRIVATE
      "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
  endforeach()
endfunction()
