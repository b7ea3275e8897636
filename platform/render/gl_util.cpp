/*
 * Builds GL programs from shader source and streams vertex and index data into growing buffers,
 * all on the current GL context. A failed build returns 0 after deleting the GL objects made on
 * the way. A stream buffer needs Create before its first Upload, and Upload leaves the VAO bound
 * for the caller's next GL calls.
 */
#include "platform/render/gl_util.h"

#include <vector>

namespace zeph::render::gl {

namespace {
GLuint Compile(GLenum type, const char* source, std::string* error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // The extra zeroed byte keeps the text terminated, and data() usable, even when the driver
    // reports a log length of 0.
    std::vector<char> log(static_cast<size_t>(len) + 1);
    glGetShaderInfoLog(s, len, nullptr, log.data());
    if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                        " shader: " + log.data();
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

GLuint CompileProgram(const char* vertexSource, const char* fragmentSource, std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // GL only flags an attached shader for deletion and frees it along with the program, so dropping
  // both here serves the failed link as well as the good one.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<size_t>(len) + 1);
    glGetProgramInfoLog(p, len, nullptr, log.data());
    if (error) *error = std::string("link: ") + log.data();
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

void StreamBuffer::Create(bool withIndices) {
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  if (withIndices) glGenBuffers(1, &ibo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // The element buffer binding is stored in the VAO, so it has to be made while that VAO is bound.
  if (ibo) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
}

void StreamBuffer::Destroy() {
  if (ibo) glDeleteBuffers(1, &ibo);
  if (vbo) glDeleteBuffers(1, &vbo);
  if (vao) glDeleteVertexArrays(1, &vao);
  // Zeroed names make a second Destroy do nothing. The capacities stay and size the first
  // allocation after another Create.
  vao = vbo = ibo = 0;
}

void StreamBuffer::Upload(const void* vertices, size_t vertexBytes, const void* indices,
                          size_t indexBytes) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // Growing by half plus 1024 leaves headroom, so 4000 bytes reserve 7024 and slightly larger
  // frames fit without growing again. The capacity does not shrink.
  if (vertexBytes > vboCapacity) vboCapacity = vertexBytes * 3 / 2 + 1024;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity), nullptr, GL_STREAM_DRAW);
  if (vertexBytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), vertices);
  if (ibo && indices) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    if (indexBytes > iboCapacity) iboCapacity = indexBytes * 3 / 2 + 1024;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iboCapacity), nullptr, GL_STREAM_DRAW);
    if (indexBytes) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexBytes), indices);
  }
}

}  // namespace zeph::render::gl
