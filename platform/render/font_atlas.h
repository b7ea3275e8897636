// Glyphs rasterised with SDL2_ttf into one RGBA atlas (white with coverage in alpha), shelf
// packed, cached by (code point, pixel size, bold). The top-left 4×4 texels are opaque white so
// plain UI quads share the atlas texture and batch with text.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "platform/render/image.h"

typedef struct _TTF_Font TTF_Font;

namespace zeph::render {

class FontAtlas {
 public:
  struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas uv; v0 is the top row
    float width = 0, height = 0;           // pixels of the quad at the glyph's pixel size
    float advance = 0;                     // pen move in pixels
    bool drawn = false;                    // false for blanks (space) and missing glyphs
  };

  // A path that cannot be opened warns once; ok() is then false and text is drawn as boxes.
  FontAtlas(std::string regularPath, std::string boldPath, int atlasSize = 1024);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  bool ok();
  // Sizes are rasterised at a few steps and scaled: exact to 24 px, then multiples of 4, max 128.
  static int QuantizeSize(float pixels);
  // nullptr when there is no font or the atlas is full this frame.
  const Glyph* Get(char32_t codePoint, int pixelSize, bool bold);
  float LineHeight(int pixelSize, bool bold);  // distance between baselines, pixels

  const Image& image() const { return atlas_; }
  int revision() const { return revision_; }   // changes whenever the pixels change
  // Starts over with an empty atlas if it filled up during the last frame.
  void BeginFrame();
  float whiteU() const { return 1.5f / atlas_.width; }
  float whiteV() const { return 1.5f / atlas_.height; }

 private:
  TTF_Font* FontFor(int pixelSize, bool bold);
  void Reset();
  std::string paths_[2];
  bool failed_[2] = {false, false};
  bool ttfStarted_ = false;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  std::map<std::tuple<char32_t, int, bool>, Glyph> glyphs_;
  Image atlas_;
  int penX_ = 0, penY_ = 0, rowHeight_ = 0;
  bool full_ = false;
  int revision_ = 0;
};

// Decodes one UTF-8 code point at text[i] and advances i; bad bytes give U+FFFD.
char32_t NextCodePoint(const std::string& text, size_t& i);

}  // namespace zeph::render
