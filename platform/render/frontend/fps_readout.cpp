/*
 * Averages the frame rate over half-second windows and shows it in a small box built from the
 * engine's own UI objects. The constructor builds the box hidden; Frame, called once per frame,
 * switches it on or off, gathers time and rewrites the label when a window is complete.
 */
#include "platform/render/frontend/fps_readout.h"

#include <cmath>
#include <cstdio>

#include "platform/engine/world.h"
#include "platform/render/frontend/ui_build.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace zeph::render {

namespace {
constexpr float kWindowSeconds = 0.5f;
}

FpsReadout::FpsReadout(World& world) : world_(world) {
  GameObject* root = CreateUiObject(world, "FpsReadout");
  root_ = root;
  Canvas* canvas = root->AddComponent<Canvas>();
  canvas->sortOrder = 32001;  // over the options panel too
  canvas->scaleMode = CanvasScaleMode::Expand;
  // Bottom left: the top corners hold the game's own readouts and buttons.
  GameObject* box = ui::Corner(world, "Box", root, {0, 0}, 12, 12, 190, 48);
  ui::AddImage(box, Color(0, 0, 0, 0.6f))->raycastTarget = false;
  label_ = ui::AddLabel(world, box, "Text", 0, 0, 190, 48, "", 30, Color(0.6f, 1, 0.6f, 1),
                        TextAnchor::MiddleCenter);
  world.DontDestroyOnLoad(root);
  root->SetActive(false);
}

// While the world is tearing down, its objects are left to it.
FpsReadout::~FpsReadout() {
  if (root_ && !world_.tearingDown()) world_.Destroy(root_.get());
}

void FpsReadout::Frame(float realSeconds, bool shown) {
  if (root_ && root_->activeSelf() != shown) root_->SetActive(shown);
  // The negated test also catches NaN. One NaN or infinite time would otherwise stay in window_
  // and spoil the sum.
  if (!(realSeconds >= 0) || !std::isfinite(realSeconds)) return;
  window_ += realSeconds;
  ++frames_;
  if (window_ < kWindowSeconds) return;
  // Frames divided by elapsed time: 16 frames of 0.03125 s fill the window and give 32 fps.
  // Counting goes on while hidden.
  fps_ = static_cast<float>(frames_) / window_;
  window_ = 0;
  frames_ = 0;
  if (label_) label_->text = text();
}

bool FpsReadout::visible() const { return root_ && root_->activeSelf(); }

std::string FpsReadout::text() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f fps", fps_);
  return buf;
}

}  // namespace zeph::render
