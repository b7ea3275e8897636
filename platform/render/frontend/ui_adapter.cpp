/*
 * Turns the 2D state of the world into draw list entries, once per Build call. Build clears the
 * counters and then runs three passes: laid-out canvases, immediate labels, and overlay with
 * toast. The first two append canvases to the list, while the third fills its single overlay and
 * toast. Canvas and label colours are multiplied by their tint first and go through the
 * TeamPalette last. Textures are looked up through a cache that outlives the frame, unlike the
 * counters.
 */
#include "platform/render/frontend/ui_adapter.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "platform/device/toast_queue.h"
#include "platform/engine/world.h"
#include "platform/render/components/immediate_gui.h"
#include "platform/render/components/screen_overlay.h"
#include "platform/render/components/team_palette.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

// Sections: sprites · canvases · immediate labels · overlay and toast

namespace zeph::render {

// ---------------------------------------------------------------- sprites
TextureHandle UiAdapter::Sprite(const std::string& path) {
  // The cache key is the path as given, before any extension is added, so "icons/laser" and
  // "icons/laser.png" take two entries for the same file.
  if (path.empty()) return 0;
  if (auto it = sprites_.find(path); it != sprites_.end()) return it->second;
  // The UI resolves "icons/laser" to "icons/laser.png" when the file has no extension.
  std::string file = path;
  if (std::filesystem::path(path).extension().empty()) file += ".png";
  TextureHandle h = textures_.Load(file);
  // The handle is stored whatever Load returned, so a path is loaded once per adapter and a later
  // change of the file is not picked up here.
  sprites_[path] = h;
  return h;
}

// ---------------------------------------------------------------- canvases
namespace {
UiRect ToUi(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

FillMethod ToFill(zeph::FillMethod m) {
  switch (m) {
    case zeph::FillMethod::Horizontal: return FillMethod::Horizontal;
    case zeph::FillMethod::Vertical: return FillMethod::Vertical;
    default: return FillMethod::Radial360;  // radial 90 and 180 sweep as the full circle does
  }
}

Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

void UiAdapter::BuildCanvases(World& world, Vector2 screen, DrawList& out) {
  // The list of canvases to draw comes from the event system, so a world without one shows no
  // canvases.
  EventSystem* es = world.findCtx<EventSystem>();
  if (!es) return;
  const TeamPalette& palette = world.ctx<TeamPalette>();
  // The focused text field's caret is drawn after its text.
  const InputField* caretField = nullptr;
  if (GameObject* selected = es->currentSelectedGameObject())
    caretField = selected->GetComponent<InputField>();
  // Counts just the canvases that are emitted, so the sort orders have no gaps and follow the
  // order of drawCanvases().
  int order = 0;
  for (const Ref<Canvas>& ref : es->drawCanvases()) {
    Canvas* canvas = ref.get();
    if (!canvas || !canvas->isActiveAndEnabled()) continue;
    float scale = canvas->scale();
    // Written as a negated test so that NaN is rejected along with zero and negative scales; the
    // divisions by scale below rely on it.
    if (!(scale > 0)) continue;
    UiCanvas& uc = out.canvases.emplace_back();
    // Renderer scale = screen width / reference width = the UI canvas's scale.
    uc.referenceResolution = {screen.x / scale, screen.y / scale};
    uc.matchWidthOrHeight = 0;
    uc.sortOrder = order++;
    ++stats_.canvases;
    for (const Ref<Graphic>& gref : canvas->graphics()) {
      const Graphic* g = gref.get();
      if (!g || !g->isActiveAndEnabled()) continue;
      const RectTransform* rt = g->rectTransform();
      if (!rt) continue;
      if (const auto* text = dynamic_cast<const Text*>(g)) {
        UiText t;
        t.rect = ToUi(rt->canvasRect());
        // Local scales below the canvas enlarge the text with its rectangle.
        float k = rt->pixelScale().y / scale;
        // With a canvas scale of 1.5 and a pixel scale of 3, k is 2 and a size of 30 becomes 60. A
        // k that is not positive leaves the size unchanged.
        t.fontSize = text->fontSize * (k > 0 ? k : 1);
        // Converts by number, so both TextAnchor enums must list their values in the same order.
        t.alignment = static_cast<TextAnchor>(static_cast<int>(text->alignment));
        t.wrap = text->wrap;
        t.bold = text->fontStyle == FontStyle::Bold || text->fontStyle == FontStyle::BoldAndItalic;
        Color tint = g->tint();
        tint.a *= g->inheritedAlpha();
        for (const zeph::TextRun& run : text->runs()) {
          Color c = palette.Apply(Times(run.color, tint));
          // Invisible runs are dropped only until the first visible one. Later ones stay, so the
          // text after them keeps its place. With alphas 0, 1, 0 the last two runs remain; if none
          // is visible, no text element is emitted.
          if (c.a <= 0 && t.runs.empty()) continue;
          t.runs.push_back({run.text, c, run.bold});
        }
        // The focused field's caret goes after its text, even while the text is empty.
        UiQuad caretQuad;
        bool caretShown = false;
        // Computed apart from the runs, because an empty field has none and still needs its caret.
        if (caretField && caretField->textComponent.get() == text) {
          Rect caret;
          if (caretField->CaretRect(caret)) {
            caretQuad.rect = ToUi(caret);
            caretQuad.color = palette.Apply(Times(text->color, tint));
            caretQuad.clipped = g->clipped();
            caretQuad.clip = ToUi(g->clipRect());
            caretShown = caretQuad.color.a > 0;
          }
        }
        if (!t.runs.empty()) {
          t.clipped = g->clipped();
          t.clip = ToUi(g->clipRect());
          uc.elements.emplace_back(std::move(t));
          ++stats_.texts;
        }
        if (caretShown) {
          uc.elements.emplace_back(caretQuad);
          ++stats_.quads;
        }
        continue;
      }
      UiQuad q;
      q.color = palette.Apply(g->finalColor());
      // Fully transparent graphics are left out before any sprite is looked up, so they cause no
      // texture load.
      if (q.color.a <= 0) continue;
      if (const auto* img = dynamic_cast<const zeph::Image*>(g)) {
        q.rect = ToUi(img->drawRect());
        if (img->hasSprite()) q.texture = Sprite(img->sprite.path);
        if (img->imageType == ImageType::Filled) {
          q.fill = ToFill(img->fillMethod);
          q.fillAmount = img->fill();
          q.fillOrigin = img->fillOrigin;
          q.fillClockwise = img->fillClockwise;
          // An empty sweep has nothing to draw, such as a cooldown mask whose fill is 0.
          if (q.fillAmount <= 0) continue;
        }
      } else if (const auto* raw = dynamic_cast<const RawImage*>(g)) {
        q.rect = ToUi(rt->canvasRect());
        if (raw->hasTexture()) q.texture = Sprite(raw->texture.path);
        q.uv = ToUi(raw->uvRect);
      } else {
        // Any other kind of graphic becomes a plain rectangle in its colour.
        q.rect = ToUi(rt->canvasRect());
      }
      q.clipped = g->clipped();
      q.clip = ToUi(g->clipRect());
      uc.elements.emplace_back(q);
      ++stats_.quads;
    }
  }
}

// ---------------------------------------------------------------- immediate labels
void UiAdapter::BuildLabels(World& world, Vector2 screen, DrawList& out) {
  ImmediateGui* gui = world.findCtx<ImmediateGui>();
  if (!gui || gui->labels().empty()) return;
  const TeamPalette& palette = world.ctx<TeamPalette>();
  UiCanvas& uc = out.canvases.emplace_back();
  // A reference size equal to the window makes the scale 1, so label positions and font sizes
  // count as pixels.
  uc.referenceResolution = screen;  // pixels
  uc.matchWidthOrHeight = 0;
  uc.sortOrder = INT_MAX;           // over every canvas
  for (const ImmediateGui::LabelDraw& l : gui->labels()) {
    // The rectangle's y is measured from the bottom: in a window 1080 high, a label at y 10 with
    // height 30 gets 1080 - 10 - 30 = 1040.
    UiText t;
    // Labels are placed from the top-left corner, y down.
    t.rect = {l.x, screen.y - l.y - l.height, l.width, l.height};
    t.fontSize = static_cast<float>(l.fontSize);
    t.alignment = TextAnchor::UpperLeft;
    // Parsing starts from white, so runs without a colour tag end up in exactly the label's
    // colour, while tagged ones are multiplied by it.
    for (const zeph::TextRun& run : ParseRichText(l.text, Color::white(), t.fontSize))
      t.runs.push_back({run.text, palette.Apply(Times(run.color, l.color)), run.bold});
    if (t.runs.empty()) continue;
    uc.elements.emplace_back(std::move(t));
    ++stats_.labels;
  }
}

// ---------------------------------------------------------------- overlay and toast
void UiAdapter::BuildOverlay(World& world, Vector2 screen, DrawList& out) {
  out.overlay.referenceResolution = screen;
  out.overlay.matchWidthOrHeight = 0;
  ScreenOverlay* overlay = world.findCtx<ScreenOverlay>();
  if (overlay) {
    for (const ScreenOverlay::Layer* layer : overlay->ordered()) {
      for (const OverlayElement& e : layer->elements) {
        // Overlay elements are given as fractions of the window: x 0.5 is pixel 960 at a width of
        // 1920. Text size is a fraction of the height, so 0.05 of 1080 is 54.
        UiRect r{e.x * screen.x, e.y * screen.y, e.width * screen.x, e.height * screen.y};
        // Text decides the kind of element: one with text ignores its texture, and one without
        // becomes a quad. Neither colour goes through the TeamPalette.
        if (e.text.empty()) {
          UiQuad& q = out.overlay.AddQuad(r, e.color);
          q.texture = Sprite(e.texture);
        } else {
          UiText& t = out.overlay.AddText(r, e.text, e.textSize * screen.y, e.color);
          t.alignment = TextAnchor::MiddleCenter;
        }
      }
    }
  }
  if (ToastQueue* toasts = world.findCtx<ToastQueue>()) {
    // Real time, so toasts run out while the game is paused.
    const std::string* current = toasts->Current(world.time().realtimeAsDouble);
    // Without a current toast the text is set to empty, which also clears one left in a reused
    // draw list.
    out.toast.text = current ? *current : std::string();
    out.toast.alpha = 1;
  }
}

void UiAdapter::Build(World& world, Vector2 screen, DrawList& out) {
  // Reset here because the passes only add to the counters; stats() then describes the latest
  // Build.
  stats_ = {};
  BuildCanvases(world, screen, out);
  BuildLabels(world, screen, out);
  BuildOverlay(world, screen, out);
}

}  // namespace zeph::render
