/*
 * Reads image files into 8-bit RGBA pixels and writes such pixels as PNG, reporting failure by a
 * false return and an optional message.
 */
#include "platform/render/image.h"

#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

namespace zeph::render {

bool LoadImageFile(const std::string& path, Image& out, std::string* error) {
  int w = 0, h = 0, n = 0;
  // The 4 asks stb for four channels whatever the file holds, which is why the copy below can
  // count on w * h * 4 bytes.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    if (error) *error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable");
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  // stb reads height rows of width * 4 bytes, so a shorter buffer must be refused first.
  if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
    if (error) *error = "empty image";
    return false;
  }
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    if (error) *error = path + ": cannot write PNG";
    return false;
  }
  return true;
}

}  // namespace zeph::render
