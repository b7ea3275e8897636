#include "apps/zeph/scripted_presses.h"

#include <cstdio>
#include <utility>

#include "apps/zeph/mission_bot.h"
#include "platform/engine/world.h"
#include "platform/ui/event_system.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/touch_point.h"

namespace zeph {

namespace {
constexpr float kGapSeconds = 0.5f;
constexpr int kMouse = -1;
}  // namespace

void ScriptedPresses::Configure(std::vector<std::string> paths, const MissionBot* waitFor) {
  paths_ = std::move(paths);
  next_ = 0;
  bot_ = waitFor;
  due_ = -1;
}

void ScriptedPresses::OnFrameStart(World& world) {
  if (done()) return;
  if (bot_ && !bot_->holding()) return;
  const float now = world.time().realtimeSinceStartup;
  if (!world.Find("GameManager")) return;  // the main scene is not up yet
  if (due_ < 0) due_ = now + kGapSeconds;
  if (now < due_) return;
  const std::string& path = paths_[next_];
  // A line to type waits for its field (the chat shows once a room is joined).
  const bool typed = path.find('=') != std::string::npos;
  if (!Press(world, path)) {
    if (typed) return;
    std::printf("zeph: --press %s: not on screen, skipped\n", path.c_str());
  }
  ++next_;
  due_ = now + kGapSeconds;
}

bool ScriptedPresses::Press(World& world, const std::string& path) {
  // "FIELD=TEXT": a text field is pressed, given the text and submitted, as typing and Return would.
  const size_t eq = path.find('=');
  GameObject* go = world.Find(path.substr(0, eq));
  if (!go || !go->activeInHierarchy()) return false;
  EventSystem& es = world.ctx<EventSystem>();
  Vector2 p;
  if (!TouchPoint(es, *go, p)) return false;
  es.PointerDown(kMouse, p);
  es.PointerUp(kMouse, p);
  if (eq == std::string::npos) return true;
  auto* field = go->GetComponent<InputField>();
  if (!field) return false;
  field->SetText(path.substr(eq + 1));
  field->onSubmit.Invoke(field->text);
  return true;
}

}  // namespace zeph
