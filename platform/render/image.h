// RGBA8 images: PNG and other stb formats in and PNG out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeph::render {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes per pixel

  bool empty() const { return width <= 0 || height <= 0; }
  const uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Loads any format stb_image reads; error says why (and names the path) on failure.
bool LoadImageFile(const std::string& path, Image& out, std::string* error);
bool WritePng(const std::string& path, const Image& image, std::string* error);

}  // namespace zeph::render
