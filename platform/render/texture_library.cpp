/*
 * Keeps images in one growing list and hands out their position plus one as the handle, leaving 0
 * free for "no texture". Load resolves a path, remembers the result and passes decoded images to
 * Add, which checks them before storing. Both fall back to one shared white image, created on
 * first need.
 */
#include "platform/render/texture_library.h"

#include "platform/core/log.h"

namespace zeph::render {

TextureLibrary::TextureLibrary(std::string assetRoot) : root_(std::move(assetRoot)) {}

TextureHandle TextureLibrary::placeholder() {
  if (placeholder_ == 0) {
    Image white;
    white.width = white.height = 2;
    white.rgba.assign(16, 255);
    images_.push_back(std::move(white));
    placeholder_ = static_cast<TextureHandle>(images_.size());
  }
  return placeholder_;
}

TextureHandle TextureLibrary::Load(const std::string& path) {
  if (auto it = files_.find(path); it != files_.end()) return it->second;
  std::string full = (!path.empty() && path[0] == '/') || root_.empty() ? path : root_ + "/" + path;
  Image img;
  std::string error;
  TextureHandle h;
  // A failed path is cached with the placeholder too, so later calls neither read the disk nor
  // warn again.
  if (!LoadImageFile(full, img, &error)) {
    Log::Warning("Cannot load texture {0}; drawing a plain quad", error);
    h = placeholder();
  } else {
    h = Add(std::move(img));
  }
  files_.emplace(path, h);
  return h;
}

TextureHandle TextureLibrary::Add(Image image) {
  if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
    Log::Warning("Texture image is empty; drawing a plain quad");
    return placeholder();
  }
  images_.push_back(std::move(image));
  return static_cast<TextureHandle>(images_.size());
}

// The pointer holds until another image is added, since growth can move the list's elements.
const Image* TextureLibrary::Get(TextureHandle handle) const {
  if (handle == 0 || handle > images_.size()) return nullptr;
  return &images_[handle - 1];
}

}  // namespace zeph::render
