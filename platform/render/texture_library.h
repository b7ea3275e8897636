// Sprite and particle textures by handle, loaded from the assets folder or added in code.
// CPU side only; the Renderer uploads each handle once. A texture that cannot be loaded becomes
// a plain white texture (the quad shows its colour) with one warning.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/image.h"

namespace zeph::render {

class TextureLibrary {
 public:
  explicit TextureLibrary(std::string assetRoot);

  // Path relative to the asset root (or absolute); cached by path.
  TextureHandle Load(const std::string& path);
  // An empty image warns and returns the placeholder.
  TextureHandle Add(Image image);
  TextureHandle placeholder();
  const Image* Get(TextureHandle handle) const;  // nullptr for 0 or unknown
  size_t count() const { return images_.size(); }

 private:
  std::string root_;
  std::vector<Image> images_;  // handle h is images_[h - 1]
  std::map<std::string, TextureHandle> files_;
  TextureHandle placeholder_ = 0;
};

}  // namespace zeph::render
