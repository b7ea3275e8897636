/*
 * Decodes UTF-8 and turns glyphs into atlas pixels on demand. A lookup first tries the glyph
 * cache; a miss opens or reuses the font of that size and face, rasterises the glyph, copies it to
 * the pen position and bumps the revision so the texture can be uploaded again. When a glyph no
 * longer fits, the atlas is marked full and refuses new glyphs until BeginFrame empties it, so uvs
 * handed out during a frame stay valid for that frame.
 */
#include "platform/render/font_atlas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/log.h"

namespace zeph::render {

// i must be below s.size() on entry, and at least one byte is consumed, so a loop over the text
// always ends.
char32_t NextCodePoint(const std::string& s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further
  // bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so decoding resumes there and a cut-off sequence does
    // not swallow the next character.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

FontAtlas::FontAtlas(std::string regularPath, std::string boldPath, int atlasSize) {
  paths_[0] = std::move(regularPath);
  paths_[1] = std::move(boldPath);
  atlas_.width = atlas_.height = std::max(64, atlasSize);
  // Done before the font library starts, so the image and its white block exist even if the early
  // return below is taken.
  Reset();
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      Log::Warning("Cannot start the font library: {0}; text drawn as boxes", TTF_GetError());
      failed_[0] = failed_[1] = true;
      return;
    }
  }
  ttfStarted_ = true;
}

FontAtlas::~FontAtlas() {
  for (auto& [key, font] : fonts_) {
    if (font) TTF_CloseFont(font);
  }
  // TTF_Init is reference counted.
  if (ttfStarted_) TTF_Quit();
}

// Clearing the cache invalidates every Glyph pointer returned by Get.
void FontAtlas::Reset() {
  atlas_.rgba.assign(static_cast<size_t>(atlas_.width) * atlas_.height * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) std::memset(&atlas_.rgba[(y * atlas_.width + x) * 4], 255, 4);
  // The first shelf starts to the right of the white block, and a row height of 6 keeps the next
  // shelf below it.
  penX_ = 6;
  penY_ = 0;
  rowHeight_ = 6;
  glyphs_.clear();
  full_ = false;
  ++revision_;
}

void FontAtlas::BeginFrame() {
  if (full_) Reset();
}

bool FontAtlas::ok() { return FontFor(16, false) != nullptr; }

int FontAtlas::QuantizeSize(float pixels) {
  int p = static_cast<int>(std::lround(pixels));
  p = std::clamp(p, 6, 128);
  // Above 24 this rounds to the nearest multiple of 4, halves upwards: 25 gives 24, 26 gives 28
  // and 30 gives 32.
  return p <= 24 ? p : (p + 2) / 4 * 4;
}

// A failed open sets the flag for the whole face, so other sizes do not retry the file or repeat
// the warning. Null results are cached too.
TTF_Font* FontAtlas::FontFor(int pixelSize, bool bold) {
  auto key = std::make_pair(pixelSize, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  TTF_Font* font = nullptr;
  int which = bold ? 1 : 0;
  if (ttfStarted_ && !failed_[which]) {
    font = TTF_OpenFont(paths_[which].c_str(), pixelSize);
    if (!font) {
      failed_[which] = true;
      Log::Warning("Cannot open font {0}: {1}; {2}", paths_[which], TTF_GetError(),
                   bold ? "using the regular face" : "text drawn as boxes");
    }
  }
  if (!font && bold) font = FontFor(pixelSize, false);
  fonts_[key] = font;
  return font;
}

float FontAtlas::LineHeight(int pixelSize, bool bold) {
  TTF_Font* f = FontFor(pixelSize, bold);
  return f ? static_cast<float>(TTF_FontLineSkip(f)) : pixelSize * 1.17f;
}

const FontAtlas::Glyph* FontAtlas::Get(char32_t cp, int pixelSize, bool bold) {
  auto key = std::make_tuple(cp, pixelSize, bold);
  // Comes before the full_ test, so glyphs already in the atlas remain available after it fills
  // up.
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  TTF_Font* font = FontFor(pixelSize, bold);
  if (!font) return nullptr;
  if (full_) return nullptr;
  // The key was built earlier, so the question mark is cached under the code point that was asked
  // for.
  if (!TTF_GlyphIsProvided32(font, cp)) cp = U'?';
  Glyph g;
  int minx, maxx, miny, maxy, advance = 0;
  if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &advance) == 0) g.advance = advance;
  SDL_Surface* surface = nullptr;
  if (cp != U' ' && cp != U'\t') surface = TTF_RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
  if (surface) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (rgba) {
      int w = rgba->w, h = rgba->h;
      // Starts a new shelf below the tallest glyph of this one. At width 1024, a pen at 1010 and a
      // 20-pixel glyph need 1031, so it wraps. The extra pixel separates neighbours when the
      // texture is filtered.
      if (penX_ + w + 1 > atlas_.width) {
        penX_ = 0;
        penY_ += rowHeight_ + 1;
        rowHeight_ = 0;
      }
      if (penY_ + h + 1 > atlas_.height || w + 1 > atlas_.width) {
        full_ = true;  // starts over next frame
        SDL_FreeSurface(rgba);
        return nullptr;
      }
      SDL_LockSurface(rgba);
      for (int y = 0; y < h; ++y) {
        // Rows are stepped by pitch, because a surface may pad them beyond w * 4 bytes.
        const auto* src = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        uint8_t* dst = &atlas_.rgba[((penY_ + y) * atlas_.width + penX_) * 4];
        for (int x = 0; x < w; ++x) {
          dst[x * 4 + 0] = dst[x * 4 + 1] = dst[x * 4 + 2] = 255;
          dst[x * 4 + 3] = src[x * 4 + 3];
        }
      }
      SDL_UnlockSurface(rgba);
      SDL_FreeSurface(rgba);
      g.u0 = static_cast<float>(penX_) / atlas_.width;
      g.v0 = static_cast<float>(penY_) / atlas_.height;
      g.u1 = static_cast<float>(penX_ + w) / atlas_.width;
      g.v1 = static_cast<float>(penY_ + h) / atlas_.height;
      g.width = static_cast<float>(w);
      g.height = static_cast<float>(h);
      g.drawn = true;
      penX_ += w + 1;
      rowHeight_ = std::max(rowHeight_, h);
      ++revision_;
    }
  }
  // Blanks are cached as well, with only an advance. Map nodes do not move, so the pointer holds
  // until Reset.
  return &glyphs_.emplace(key, g).first->second;
}

}  // namespace zeph::render
