// Screen-space UI: canvases by sort order, then the overlay, then the toast. Quads and glyphs
// share the glyph atlas (plain quads sample its white texels), so a HUD without sprites is one
// draw; a sprite texture starts a new batch. Order inside a canvas is the element order.
//
// Sections: shaders · set-up · batching · quads and fills · text layout · canvases and toast
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/render/canvas.h"
#include "platform/render/render_passes.h"

namespace zeph::render {

// ---------------------------------------------------------------- shaders
namespace {
// Positions arrive in pixels with the origin at the bottom left and y up. On a screen 1920 wide, x
// = 960 becomes 0 and x = 1920 becomes 1. The clip rectangle is passed flat because all corners of
// a triangle carry the same one.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aClip;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out vec4 vClip;
void main() {
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
  vClip = aClip;
}
)";
// The clip test compares gl_FragCoord with pixel bounds, so both must use the same bottom-left
// origin. White texels leave the vertex colour unchanged, which is how plain quads get their
// colour.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in vec4 vClip;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  // Clipping per fragment keeps clipped elements in the same batch as the rest.
  if (gl_FragCoord.x < vClip.x || gl_FragCoord.y < vClip.y || gl_FragCoord.x > vClip.z ||
      gl_FragCoord.y > vClip.w)
    discard;
  fragColor = texture(uTex, vUv) * vColor;
}
)";

// A corner before rotation and colouring: x and y in screen pixels, u and v in texture space.
struct Point {
  float x, y, u, v;
};
}  // namespace

// ---------------------------------------------------------------- set-up
bool UiPass::Init(std::string* error) {
  program_ = gl::CompileProgram(kVertex, kFragment, error);
  if (!program_) return false;
  uScreen_ = glGetUniformLocation(program_, "uScreen");
  buffer_.Create(false);
  glEnableVertexAttribArray(0);
  // The byte offsets 0, 8, 16 and 32 match position, uv, colour and clip rectangle in Vertex.
  // Changing that struct's order means changing these calls and the shader's locations together.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(32));
  glBindVertexArray(0);
  glGenTextures(1, &atlasTexture_);
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  // Just one mip level is uploaded, and the default minifying filter expects a full chain, so a
  // filter without mipmaps must be set for the texture to be usable.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

UiPass::~UiPass() {
  buffer_.Destroy();
  if (atlasTexture_) glDeleteTextures(1, &atlasTexture_);
  if (program_) glDeleteProgram(program_);
}

// Drawing and measuring go through font_, so it must be set before them. Resetting the revision
// makes the next atlas batch upload the new image instead of keeping the previous font's pixels.
void UiPass::SetFonts(const std::string& regular, const std::string& bold) {
  font_ = std::make_unique<FontAtlas>(regular, bold);
  atlasRevision_ = -1;
}

// ---------------------------------------------------------------- batching
void UiPass::UseTexture(GLuint texture, FrameStats& stats) {
  // The waiting vertices belong to the old texture, so they must be drawn before it changes. Call
  // this before adding vertices. Text, then a sprite, then text again costs three draws.
  if (texture != batchTexture_ && !verts_.empty()) Flush(stats);
  batchTexture_ = texture;
}

// Sets the bounds that later vertices copy, so a change does not touch those already queued. The
// result is left, bottom, right, top in pixels: x = 100 and width = 50 at scale 2 give 200 to 300.
// Unclipped elements get bounds far beyond a screen.
void UiPass::SetClip(bool clipped, const UiRect& c, float scale) {
  if (!clipped) {
    clip_[0] = clip_[1] = -1e9f;
    clip_[2] = clip_[3] = 1e9f;
    return;
  }
  clip_[0] = c.x * scale;
  clip_[1] = c.y * scale;
  clip_[2] = (c.x + c.width) * scale;
  clip_[3] = (c.y + c.height) * scale;
}

// Draws the queued triangles and empties the queue. Vertices keep their order, so later elements
// cover earlier ones without a depth test.
void UiPass::Flush(FrameStats& stats) {
  if (verts_.empty()) return;
  // New glyphs may have been added while this batch was built.
  if (batchTexture_ == atlasTexture_ && font_->revision() != atlasRevision_) {
    const Image& img = font_->image();
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img.rgba.data());
    atlasRevision_ = font_->revision();
  }
  buffer_.Upload(verts_.data(), verts_.size() * sizeof(Vertex));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, batchTexture_);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts_.size()));
  ++stats.uiDrawCalls;
  verts_.clear();
}

// ---------------------------------------------------------------- quads and fills
namespace {
// Point on the rect's border in direction angle (radians) from the centre.
Point Border(const UiRect& r, const UiRect& uv, float angle) {
  // Finds how far the ray travels before it meets a vertical or a horizontal edge and takes the
  // nearer. For a 200 by 100 rect at 45 degrees, the top edge comes first, at offset (50, 50) from
  // the centre, so fx = 0.75 and fy = 1.
  float hw = r.width * 0.5f, hh = r.height * 0.5f;
  float c = std::cos(angle), s = std::sin(angle);
  // A ray parallel to an edge pair never meets it; the huge distance lets the other pair win and
  // avoids dividing by zero.
  float t = std::min(std::fabs(c) > 1e-6f ? hw / std::fabs(c) : 1e30f,
                     std::fabs(s) > 1e-6f ? hh / std::fabs(s) : 1e30f);
  float fx = (c * t + hw) / std::max(r.width, 1e-6f), fy = (s * t + hh) / std::max(r.height, 1e-6f);
  // Using the same fractions for position and uv keeps the image fixed while the fill changes.
  return {r.x + fx * r.width, r.y + fy * r.height, uv.x + fx * uv.width, uv.y + fy * uv.height};
}
}  // namespace

void UiPass::Quad(const UiQuad& q, float scale, GpuResources& gpu, FrameStats& stats) {
  // Invisible and empty quads leave before UseTexture, so they cannot split a batch.
  if (q.color.a <= 0) return;
  UiRect r{q.rect.x * scale, q.rect.y * scale, q.rect.width * scale, q.rect.height * scale};
  if (r.width <= 0 || r.height <= 0) return;
  bool plain = q.texture == 0;
  UseTexture(plain ? atlasTexture_ : gpu.GetTexture(q.texture), stats);
  SetClip(q.clipped, q.clip, scale);
  UiRect uv = q.uv;
  float amount = std::clamp(q.fillAmount, 0.0f, 1.0f);
  std::vector<Point> tris;  // triangle list
  // Two triangles share the diagonal from p0 to p2; the batch is a plain triangle list, so those
  // corners are repeated.
  auto rectTris = [&](UiRect a, UiRect t) {
    Point p0{a.x, a.y, t.x, t.y}, p1{a.x + a.width, a.y, t.x + t.width, t.y};
    Point p2{a.x + a.width, a.y + a.height, t.x + t.width, t.y + t.height};
    Point p3{a.x, a.y + a.height, t.x, t.y + t.height};
    tris = {p0, p1, p2, p0, p2, p3};
  };
  switch (q.fill) {
    case FillMethod::None:
      rectTris(r, uv);
      break;
    case FillMethod::Horizontal: {
      if (amount <= 0) return;
      // Rect and uv shrink together, so the image is cut off rather than squeezed. With width 200
      // and amount 0.25, 50 pixels remain, at the left for origin 0 or starting 150 pixels in for
      // origin 1.
      UiRect a = r, t = uv;
      a.width *= amount;
      t.width *= amount;
      if (q.fillOrigin == 1) {
        a.x = r.x + r.width - a.width;
        t.x = uv.x + uv.width - t.width;
      }
      rectTris(a, t);
      break;
    }
    case FillMethod::Vertical: {
      if (amount <= 0) return;
      UiRect a = r, t = uv;
      a.height *= amount;
      t.height *= amount;
      // Since y points up, origin 1 keeps the top part and the fill grows downwards.
      if (q.fillOrigin == 1) {
        a.y = r.y + r.height - a.height;
        t.y = uv.y + uv.height - t.height;
      }
      rectTris(a, t);
      break;
    }
    case FillMethod::Radial360: {
      if (amount <= 0) return;
      if (amount >= 1) {
        rectTris(r, uv);
        break;
      }
      const float origins[4] = {-Scalar::PI / 2, 0, Scalar::PI / 2, Scalar::PI};  // bottom right top left
      float start = origins[std::clamp(q.fillOrigin, 0, 3)];
      // With y up, growing angles turn counter-clockwise, so clockwise needs a negative step.
      float dir = q.fillClockwise ? -1.0f : 1.0f;
      float sweep = amount * 2 * Scalar::PI;
      // Corners inside the sweep keep the fan's outline on the rect's border.
      std::vector<float> steps = {0, sweep};
      float cornerAngles[4] = {std::atan2(r.height, r.width), std::atan2(r.height, -r.width),
                               std::atan2(-r.height, -r.width), std::atan2(-r.height, r.width)};
      for (float ca : cornerAngles) {
        float d = (ca - start) * dir;
        // fmod keeps the sign of its input, so a negative turn needs one full circle added to land
        // between 0 and 2 pi.
        d = std::fmod(d, 2 * Scalar::PI);
        if (d < 0) d += 2 * Scalar::PI;
        if (d > 0 && d < sweep) steps.push_back(d);
      }
      // Corners were found in a fixed order, not in sweep order; unsorted steps would make
      // overlapping triangles.
      std::sort(steps.begin(), steps.end());
      Point centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f, uv.x + uv.width * 0.5f,
                   uv.y + uv.height * 0.5f};
      for (size_t i = 0; i + 1 < steps.size(); ++i) {
        tris.push_back(centre);
        tris.push_back(Border(r, uv, start + dir * steps[i]));
        tris.push_back(Border(r, uv, start + dir * steps[i + 1]));
      }
      break;
    }
  }
  // The pivot is the centre of the whole rect, even for a partial fill, so a bar keeps its place
  // within its frame when rotated. The clip rectangle does not rotate.
  float cx = r.x + r.width * 0.5f, cy = r.y + r.height * 0.5f;
  float rad = q.rotation * Scalar::Deg2Rad, cs = std::cos(rad), sn = std::sin(rad);
  float wu = font_->whiteU(), wv = font_->whiteV();
  for (const Point& p : tris) {
    float x = p.x, y = p.y;
    if (q.rotation != 0) {
      float dx = x - cx, dy = y - cy;
      x = cx + dx * cs - dy * sn;
      y = cy + dx * sn + dy * cs;
    }
    // Plain quads give every corner the same white texel, so interpolation cannot wander into a
    // neighbouring glyph.
    verts_.push_back({{x, y}, {plain ? wu : p.u, plain ? wv : p.v}, {q.color.r, q.color.g, q.color.b, q.color.a},
                      {clip_[0], clip_[1], clip_[2], clip_[3]}});
  }
  ++stats.uiQuads;
}

// ---------------------------------------------------------------- text layout
namespace {
// One laid-out character, with x measured from the start of its line. Spaces are kept because
// wrapping needs their position, though they are not drawn.
struct Placed {
  const FontAtlas::Glyph* glyph;  // null: placeholder box
  float x;
  float advance;
  Color color;
  bool space;
};
struct Line {
  std::vector<Placed> glyphs;
  float width = 0;
};

// Greedy word wrap of colour runs; widths in screen pixels (k = screen pixels per raster pixel).
std::vector<Line> Layout(const UiText& t, FontAtlas& font, int px, float k, float maxWidth) {
  struct Item {
    char32_t cp;
    Color color;
    bool bold;
  };
  std::vector<Item> items;
  for (const TextRun& run : t.runs) {
    for (size_t i = 0; i < run.text.size();)
      items.push_back({NextCodePoint(run.text, i), run.color, run.bold || t.bold});
  }
  bool haveFont = font.ok();
  std::vector<Line> lines(1);
  size_t lastSpace = SIZE_MAX;  // index in the current line's glyphs
  for (const Item& it : items) {
    if (it.cp == U'\n') {
      lines.emplace_back();
      lastSpace = SIZE_MAX;
      continue;
    }
    if (it.cp == U'\r') continue;
    Line& line = lines.back();
    const FontAtlas::Glyph* g = haveFont ? font.Get(it.cp, px, it.bold) : nullptr;
    // A glyph missing from a working font takes no room; without a font, each character takes 0.6
    // of the size.
    float adv = haveFont ? (g ? g->advance * k : 0) : px * 0.6f * k;
    bool space = it.cp == U' ' || it.cp == U'\t';
    // Spaces may hang past the edge instead of starting a line, and a character wider than the
    // limit still goes on an empty line. With 20-pixel characters and a limit of 100, "aaa bbb"
    // overflows at the second b: the first b moves down to x = 0, and the old line ends at width
    // 60.
    if (t.wrap && maxWidth > 0 && !space && line.width + adv > maxWidth && !line.glyphs.empty()) {
      Line next;
      // Without a space to break at, the word is split here and the new line starts empty.
      if (lastSpace != SIZE_MAX) {
        float shift = line.glyphs[lastSpace].x + line.glyphs[lastSpace].advance;
        for (size_t j = lastSpace + 1; j < line.glyphs.size(); ++j) {
          Placed p = line.glyphs[j];
          p.x -= shift;
          next.glyphs.push_back(p);
        }
        // The breaking space goes to neither line, so it does not shift centred or right-aligned
        // text.
        line.glyphs.resize(lastSpace);
        line.width = line.glyphs.empty() ? 0 : line.glyphs.back().x + line.glyphs.back().advance;
        next.width = next.glyphs.empty() ? 0 : next.glyphs.back().x + next.glyphs.back().advance;
      }
      // Finish with the old line first: push_back can move the lines and leave that reference
      // dangling, which is why it is fetched again below.
      lines.push_back(std::move(next));
      lastSpace = SIZE_MAX;
    }
    Line& cur = lines.back();
    if (space) lastSpace = cur.glyphs.size();
    cur.glyphs.push_back({g, cur.width, adv, it.color, space});
    cur.width += adv;
  }
  return lines;
}
}  // namespace

void UiPass::Text(const UiText& t, float scale, GpuResources&, FrameStats& stats) {
  if (t.runs.empty() || t.fontSize <= 0) return;
  UseTexture(atlasTexture_, stats);
  SetClip(t.clipped, t.clip, scale);
  float wanted = t.fontSize * scale;
  // Glyphs are rasterised at a quantized size and stretched by k to the wanted one. If 33 pixels
  // are wanted and 32 are rasterised, k is 1.03125, and advances, line height and glyph quads must
  // all use it.
  int px = FontAtlas::QuantizeSize(wanted);
  float k = wanted / px;
  UiRect r{t.rect.x * scale, t.rect.y * scale, t.rect.width * scale, t.rect.height * scale};
  std::vector<Line> lines = Layout(t, *font_, px, k, r.width);
  float lineHeight = font_->LineHeight(px, t.bold) * k;
  float total = lineHeight * lines.size();
  // Alignment counts across rows of three from the top left, so 4 is column 1, row 1: the middle.
  int col = static_cast<int>(t.alignment) % 3, row = static_cast<int>(t.alignment) / 3;
  // The top of the first line, with y up. For a rect of height 100 at y = 0 and 40 pixels of text,
  // middle gives 70, so the text fills 30 to 70.
  float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + total) * 0.5f : r.y + total;
  bool haveFont = font_->ok();
  float wu = font_->whiteU(), wv = font_->whiteV();
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& line = lines[li];
    float x0 = col == 0 ? r.x : col == 1 ? r.x + (r.width - line.width) * 0.5f : r.x + r.width - line.width;
    float lineTop = top - lineHeight * li;
    for (const Placed& p : line.glyphs) {
      if (p.space) continue;
      float gx = x0 + p.x, u0, v0, u1, v1, w, h;
      if (haveFont) {
        if (!p.glyph || !p.glyph->drawn) continue;
        u0 = p.glyph->u0, v0 = p.glyph->v0, u1 = p.glyph->u1, v1 = p.glyph->v1;
        w = p.glyph->width * k, h = p.glyph->height * k;
      } else {
        // No font: a box per character so the text's place still shows.
        u0 = u1 = wu, v0 = v1 = wv;
        w = p.advance * 0.8f, h = lineHeight * 0.6f;
      }
      float a = p.color.a * (haveFont ? 1.0f : 0.6f);
      const float* c = clip_;
      // v0 belongs to the upper edge because lines hang down from lineTop.
      Vertex tl{{gx, lineTop}, {u0, v0}, {p.color.r, p.color.g, p.color.b, a}, {c[0], c[1], c[2], c[3]}};
      Vertex tr{{gx + w, lineTop}, {u1, v0}, {p.color.r, p.color.g, p.color.b, a}, {c[0], c[1], c[2], c[3]}};
      Vertex br{{gx + w, lineTop - h}, {u1, v1}, {p.color.r, p.color.g, p.color.b, a}, {c[0], c[1], c[2], c[3]}};
      Vertex bl{{gx, lineTop - h}, {u0, v1}, {p.color.r, p.color.g, p.color.b, a}, {c[0], c[1], c[2], c[3]}};
      verts_.insert(verts_.end(), {bl, br, tr, bl, tr, tl});
      ++stats.glyphs;
    }
  }
}

// Uses the same layout as drawing, without wrapping, so the width agrees with what Text draws at
// that pixel size. For several lines it is the widest one.
float UiPass::MeasureText(std::string_view utf8, float pixelSize, bool bold) {
  if (utf8.empty() || pixelSize <= 0) return 0;
  UiText t;
  t.runs.push_back({std::string(utf8), Color::white(), bold});
  t.wrap = false;
  int px = FontAtlas::QuantizeSize(pixelSize);
  float width = 0;
  for (const Line& l : Layout(t, *font_, px, pixelSize / px, 0)) width = std::max(width, l.width);
  return width;
}

float UiPass::LineHeight(float pixelSize, bool bold) {
  int px = FontAtlas::QuantizeSize(pixelSize);
  // Without a font the height is an estimate: 20 pixels give 23.4.
  return font_->ok() ? font_->LineHeight(px, bold) * (pixelSize / px) : pixelSize * 1.17f;
}

// ---------------------------------------------------------------- canvases and toast
void UiPass::DrawCanvas(const UiCanvas& canvas, int width, int height, GpuResources& gpu,
                        FrameStats& stats) {
  CanvasMetrics m = ComputeCanvas({static_cast<float>(width), static_cast<float>(height)},
                                  canvas.referenceResolution, canvas.matchWidthOrHeight);
  // Quads and text go out in list order; grouping them by type would change what covers what.
  for (const UiElement& e : canvas.elements) {
    if (const auto* q = std::get_if<UiQuad>(&e)) Quad(*q, m.scale, gpu, stats);
    else Text(std::get<UiText>(e), m.scale, gpu, stats);
  }
}

void UiPass::Toast(const zeph::render::Toast& toast, int width, int height, GpuResources& gpu,
                   FrameStats& stats) {
  if (toast.text.empty() || toast.alpha <= 0) return;
  CanvasMetrics m = ComputeCanvas({static_cast<float>(width), static_cast<float>(height)}, {1920, 1080}, 0.5f);
  float a = std::clamp(toast.alpha, 0.0f, 1.0f);
  UiText text;
  text.fontSize = 30;
  text.runs.push_back({toast.text, Color(1, 1, 1, a)});
  text.alignment = TextAnchor::MiddleCenter;
  text.wrap = false;
  float px = text.fontSize * m.scale;
  int q = FontAtlas::QuantizeSize(px);
  std::vector<Line> lines = Layout(text, *font_, q, px / q, 0);
  float w = 0;
  for (const Line& l : lines) w = std::max(w, l.width);
  // Layout measures pixels, but Quad and Text multiply by the scale again, so sizes are divided
  // back to canvas units first. At scale 2, 400 pixels of text become 200 units plus 60 of
  // padding, 30 on each side.
  float cw = w / m.scale + 60, ch = font_->LineHeight(q, false) * (px / q) / m.scale * lines.size() + 24;
  UiRect box{(m.size.x - cw) * 0.5f, 120, cw, ch};
  UiQuad bg;
  bg.rect = box;
  bg.color = Color(0.08f, 0.08f, 0.1f, 0.8f * a);
  // The background must be queued before its text, or it would cover it.
  Quad(bg, m.scale, gpu, stats);
  text.rect = box;
  Text(text, m.scale, gpu, stats);
}

void UiPass::Draw(const DrawList& list, int width, int height, GpuResources& gpu, FrameStats& stats) {
  font_->BeginFrame();
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // A clockwise radial fill winds its triangles the other way, and culling could remove them.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // The alpha channel has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.75, where
  // the colour factors would leave 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glUniform2f(uScreen_, static_cast<float>(width), static_cast<float>(height));
  verts_.clear();
  batchTexture_ = atlasTexture_;

  std::vector<size_t> order(list.canvases.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting indices leaves the const list untouched, and the stable sort keeps list order for
  // ties: orders 5, 0, 5 draw as canvases 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return list.canvases[a].sortOrder < list.canvases[b].sortOrder;
  });
  for (size_t i : order) DrawCanvas(list.canvases[i], width, height, gpu, stats);
  DrawCanvas(list.overlay, width, height, gpu, stats);
  Toast(list.toast, width, height, gpu, stats);
  // The last batch is still queued at this point and would not appear without this call.
  Flush(stats);

  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

}  // namespace zeph::render
