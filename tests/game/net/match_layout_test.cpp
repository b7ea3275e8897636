// The match screen at common sizes, touch controls shown: the chat window covers none of the HUD's
// controls (so none loses its pointer) and stays out of the kill feed's column.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/ui/kill_feed.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/render/frontend/frontend_settings.h"
#include "platform/ui/event_data.h"
#include "platform/ui/rect_transform.h"
#include "support/online_match.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

const std::string kChat = "MessageCanvas/ChatWindow";

class MatchLayout : public test::OnlineMatchTest {
 protected:
  // Every object under `root` that handles a pointer and takes one now somewhere in its rect.
  static std::vector<std::string> LiveControls(World& w, const std::string& root = "Canvas") {
    std::vector<std::string> out;
    GameObject* canvas = ui::Find(w, root);
    if (!canvas) return out;
    std::vector<std::pair<Transform*, std::string>> open{{&canvas->transform(), root}};
    while (!open.empty()) {
      auto [t, path] = open.back();
      open.pop_back();
      GameObject& go = t->gameObject();
      if (!go.activeInHierarchy()) continue;
      bool handles = false;
      for (const auto& c : go.components())
        handles = handles || dynamic_cast<IPointerDownHandler*>(c.get()) || dynamic_cast<IPointerClickHandler*>(c.get()) ||
                  dynamic_cast<IDropHandler*>(c.get());
      Vector2 at;
      if (handles && ui::VisiblePoint(w, path, at)) out.push_back(path);
      for (int i = 0; i < t->childCount(); ++i)
        open.emplace_back(t->GetChild(i), path + "/" + t->GetChild(i)->gameObject().name());
    }
    return out;
  }
  static Rect ScreenRect(World& w, const std::string& path) { return RectTransformOf(*ui::Find(w, path))->worldRect(); }
  static bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }
  static constexpr std::pair<float, float> kSizes[] = {{1280, 720}, {1920, 1080}, {1024, 768}, {2400, 1080}};
  static constexpr const char* kLaunch = "Canvas/MenuMusic/InventoryPanel/ResumeButton";

  // Two players in a started match; Ann's World, standing in the hangar.
  World* ToHangar() {
    GameWorld& a = Join("Ann");
    Join("Bob");
    ReadyAndStart();
    if (HasFatalFailure() || !PumpUntil([&] { return Shown(a.world, kLaunch); })) return nullptr;
    return &a.world;
  }
  // Launches from the hangar with the sticks and hold buttons drawn, as on a phone.
  void LaunchWithTouchControls(World& w) {
    ASSERT_TRUE(ui::Click(w, kLaunch));
    render::PlayerOptions& options = w.ctx<render::PlayerOptions>();
    render::FrontendSettings touch = options.settings();
    touch.touchControls = 1;
    options.Set(touch);
    Pump(2);
  }
  // The feed's rows: from its start x to the middle of the screen, between the fade line and the
  // newest row's lower edge (pixels from the top).
  static Rect FeedColumn(World& w, float width, float height) {
    const KillMessage& feed = KillMessage::Of(w);
    const float top = feed.fadeY, bottom = feed.EntryPosition().y + feed.verticalSpacing;
    return {feed.messageStartPosition.x, height - bottom, width / 2 - feed.messageStartPosition.x, bottom - top};
  }
};

TEST_F(MatchLayout, TheChatWindowClearsEveryHudControlAndTheKillFeedAtCommonSizes) {
  World* hangarWorld = ToHangar();
  ASSERT_NE(hangarWorld, nullptr);
  World& w = *hangarWorld;
  const std::string hangar = "Canvas/MenuMusic/InventoryPanel";
  // Over the hangar the chat takes its lobby place, clear of the ship's slots, the bag and the buttons.
  GameObject* chat = ui::Find(w, kChat);
  ASSERT_NE(chat, nullptr);
  for (const auto& [width, height] : kSizes) {
    SCOPED_TRACE("hangar " + std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height)));
    ui::SetScreen(w, width, height);
    chat->SetActive(false);
    Pump(2);
    const std::vector<std::string> controls = LiveControls(w, hangar);
    EXPECT_NE(std::find(controls.begin(), controls.end(), hangar + "/EquipmentPanel/Module1"), controls.end());
    EXPECT_NE(std::find(controls.begin(), controls.end(), hangar + "/MPBagPanel/Slot1"), controls.end());
    chat->SetActive(true);
    Pump(2);
    const Rect c = ScreenRect(w, kChat);
    for (const std::string& control : controls)
      EXPECT_FALSE(Overlap(c, ScreenRect(w, control))) << "the chat covers " << control;
  }
  ASSERT_NO_FATAL_FAILURE(LaunchWithTouchControls(w));
  ASSERT_TRUE(Shown(w, kChat)) << "the chat stays up in the match";

  for (const auto& [width, height] : kSizes) {
    SCOPED_TRACE(std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height)));
    ui::SetScreen(w, width, height);
    chat->SetActive(false);
    Pump(2);
    const std::vector<std::string> controls = LiveControls(w);
    for (const char* needed : {"Canvas/PlayerPanel/LeftJoystick", "Canvas/PlayerPanel/RollLeftButton",
                               "Canvas/PlayerPanel/RightJoystick", "Canvas/PlayerPanel/PauseButton",
                               "Canvas/PlayerPanel/RepairButton"})
      EXPECT_NE(std::find(controls.begin(), controls.end(), needed), controls.end()) << needed << " is not live";
    chat->SetActive(true);
    Pump(2);
    const Rect c = ScreenRect(w, kChat);
    EXPECT_GE(c.x, 0);
    EXPECT_LE(c.x + c.width, width);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(c.y + c.height, height);
    for (const std::string& control : controls) {
      EXPECT_FALSE(Overlap(c, ScreenRect(w, control))) << "the chat covers " << control;
      Vector2 at;
      EXPECT_TRUE(ui::VisiblePoint(w, control, at)) << control;
    }
    EXPECT_FALSE(Overlap(c, FeedColumn(w, width, height))) << "the chat lies over the kill feed";
  }
}

// The feed is drawn over everything at its fixed pixels, so no control may sit in its column:
// a control under it would lose its icon behind the names.
TEST_F(MatchLayout, NoHudControlLiesUnderTheKillFeedAtCommonSizes) {
  World* match = ToHangar();
  ASSERT_NE(match, nullptr);
  World& w = *match;
  ASSERT_NO_FATAL_FAILURE(LaunchWithTouchControls(w));
  for (const auto& [width, height] : kSizes) {
    SCOPED_TRACE(std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height)));
    ui::SetScreen(w, width, height);
    Pump(2);
    const std::vector<std::string> controls = LiveControls(w);
    EXPECT_NE(std::find(controls.begin(), controls.end(), "Canvas/PlayerPanel/RollLeftButton"), controls.end());
    for (const std::string& control : controls)
      EXPECT_FALSE(Overlap(FeedColumn(w, width, height), ScreenRect(w, control))) << "the kill feed covers " << control;
  }
}

}  // namespace
}  // namespace zeph
