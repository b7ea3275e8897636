// OpenGL 3.3 core entry points (from the system GL library) and small helpers. Private to
// platform/render: include only from its .cpp files.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace zeph::render::gl {

// Compiles and links; 0 with the driver's log in error on failure.
GLuint CompileProgram(const char* vertexSource, const char* fragmentSource, std::string* error);

// A growable vertex (and optional index) buffer re-filled every frame.
struct StreamBuffer {
  GLuint vao = 0, vbo = 0, ibo = 0;
  size_t vboCapacity = 0, iboCapacity = 0;

  void Create(bool withIndices);
  void Destroy();
  // Binds the VAO and uploads; orphans the old storage so the driver need not wait.
  void Upload(const void* vertices, size_t vertexBytes, const void* indices = nullptr,
              size_t indexBytes = 0);
};

}  // namespace zeph::render::gl
