// Every panel of the game at every window shape a player may have, from 640 x 360 to 3840 x
// 2160, 4:3 to 21:9 and portrait 9:16: each button of the panel lies inside the screen and is
// the top-most hit somewhere on it (so a click there presses it), and button labels stay
// legible. The panels are shown one at a time on the real main scene, as their state shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flow/game_world.h"
#include "platform/render/frontend/help_panel.h"
#include "platform/render/frontend/options_panel.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "support/test_world.h"
#include "support/ui_driver.h"

namespace zeph {
namespace {

using test::GameWorld;
namespace ui = test::ui;

struct Size {
  int w, h;
  const char* what;
};
const Size kSizes[] = {
    {640, 360, "smallest 16:9"}, {1280, 720, "16:9"},        {1920, 1080, "reference"},
    {3840, 2160, "4K"},          {1024, 768, "4:3"},          {800, 600, "small 4:3"},
    {2520, 1080, "21:9"},        {3440, 1440, "wide 21:9"},   {1280, 400, "very wide"},
    {540, 700, "narrow"},        {720, 1280, "portrait 9:16"}, {1080, 1920, "tall portrait"},
    {360, 640, "small portrait"},
};

// The panels under "Canvas", each shown on its own (with the children a state shows with it).
const char* const kPanels[] = {
    "StartCanvas",  "PolicyPanel",      "LevelSelectPanel", "MissionPanel",  "VESKMPPanel",
    "MPPanel",      "PlayerPanel",      "ScorePanel",       "PausePanel",    "VictoryPanel",
    "GameOverPanel", "IngameMissionPanel", "TeleportMap",   "QuitConfirm",   "MenuMusic/InventoryPanel",
    "MenuMusic/ItemShopPanel", "MatchVictory", "MatchDefeat",
};

// Smallest button label, in screen pixels, that a player can still read.
constexpr float kLegiblePixels = 11;

class LayoutTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game_ = new GameWorld();
    ASSERT_TRUE(game_->Boot());
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  World& world() { return game_->world; }

  // Children as they are now: showing a panel may move objects between parents.
  static std::vector<Ref<GameObject>> Children(GameObject& go) {
    std::vector<Ref<GameObject>> out;
    for (Transform* c : go.transform().children()) out.emplace_back(&c->gameObject());
    return out;
  }
  static void SetAll(const std::vector<Ref<GameObject>>& objects, bool on) {
    for (const Ref<GameObject>& o : objects)
      if (o) o->SetActive(on);
  }

  // Under the canvas root, active or not.
  GameObject* Under(const std::string& path) {
    Transform* t = world().Find("Canvas")->transform().Find(path);
    return t ? &t->gameObject() : nullptr;
  }

  void HideAll() {
    SetAll(Children(*Under("MenuMusic")), false);
    for (const Ref<GameObject>& c : Children(*world().Find("Canvas")))
      if (c && c->name() != "MenuMusic") c->SetActive(false);
    render::OptionsPanel::Of(world()).Show(false);
    render::HelpPanel::Of(world()).Show(false);
  }

  void ShowPanel(const std::string& path) {
    HideAll();
    Under("MenuMusic")->SetActive(path.rfind("MenuMusic/", 0) == 0);
    GameObject* panel = Under(path);
    ASSERT_NE(panel, nullptr) << path;
    panel->SetActive(true);
    // A state shows a panel's parts with it: the quit question's box, the controls' parts.
    for (const Ref<GameObject>& c : Children(*panel))
      if (c && c->name() != "ShopButton" && c->name() != "Halo") c->SetActive(true);
  }

  // Every interactable selectable under root, except those inside a scroll view (they scroll
  // into view) and the level buttons' own marks.
  static void Collect(GameObject& go, std::vector<Selectable*>& out) {
    if (!go.activeInHierarchy()) return;
    if (go.GetComponent<ScrollRect>()) return;
    for (const auto& c : go.components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->isActiveAndEnabled() && s->interactable &&
                                                         !dynamic_cast<Slider*>(s))
        out.push_back(s);
    for (Transform* t : go.transform().children()) Collect(t->gameObject(), out);
  }

  void CheckButtons(GameObject& root, const Size& size, const std::string& panel) {
    ui::System(world()).UpdateLayout();
    std::vector<Selectable*> buttons;
    Collect(root, buttons);
    EXPECT_FALSE(buttons.empty()) << panel;
    for (Selectable* b : buttons) {
      const std::string path = ObjectPath(b->gameObject());
      const Rect r = RectTransformOf(b->gameObject())->worldRect();
      EXPECT_GE(r.x, -0.5f) << path << " at " << size.w << "x" << size.h;
      EXPECT_GE(r.y, -0.5f) << path << " at " << size.w << "x" << size.h;
      EXPECT_LE(r.x + r.width, size.w + 0.5f) << path << " at " << size.w << "x" << size.h;
      EXPECT_LE(r.y + r.height, size.h + 0.5f) << path << " at " << size.w << "x" << size.h;
      Vector2 p;
      EXPECT_TRUE(ui::VisiblePoint(world(), path, p)) << " at " << size.w << "x" << size.h;
      if (Text* label = b->gameObject().GetComponentInChildren<Text>(); label && !label->text.empty()) {
        const float px = label->fontSize * RectTransformOf(label->gameObject())->pixelScale().y;
        EXPECT_GE(px, kLegiblePixels) << path << " label at " << size.w << "x" << size.h;
      }
    }
  }

  static GameWorld* game_;
};
GameWorld* LayoutTable::game_ = nullptr;

TEST_F(LayoutTable, EveryButtonOfEveryGamePanelIsOnScreenAndPressable) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::string(size.what) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
    ui::SetScreen(world(), static_cast<float>(size.w), static_cast<float>(size.h));
    for (const char* panel : kPanels) {
      SCOPED_TRACE(panel);
      ShowPanel(panel);
      CheckButtons(*Under(panel), size, panel);
    }
  }
}

// Two rectangles that at most touch.
bool Apart(const Rect& a, const Rect& b) {
  return a.x + a.width <= b.x + 0.5f || b.x + b.width <= a.x + 0.5f || a.y + a.height <= b.y + 0.5f ||
         b.y + b.height <= a.y + 0.5f;
}

TEST_F(LayoutTable, TheShopEntriesAndTheItemPopUpsKeepPicturesTextsAndButtonsApart) {
  const std::string shop = "MenuMusic/ItemShopPanel/";
  // What must not cover what: within one entry of the list, and within each details pop-up.
  const std::vector<std::pair<std::string, std::string>> entryParts = {
      {"Icon", "Name"}, {"Icon", "Price"}, {"Name", "Price"}};
  const std::vector<std::pair<std::string, std::string>> popUpParts = {
      {"NameRow", "CloseButton"}, {"NameRow", "Description"}, {"Picture", "NameRow"}, {"Description", "CloseButton"}};
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::string(size.what) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
    ui::SetScreen(world(), static_cast<float>(size.w), static_cast<float>(size.h));
    ShowPanel(shop);
    world().Run(1);  // the list fills when the shop first shows
    Under(shop + "ShopItemDetails")->SetActive(false);
    ui::System(world()).UpdateLayout();
    GameObject* list = Under(shop + "ShopItemList");
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->transform().childCount(), 20);
    for (Transform* entry : list->transform().children())
      for (const auto& [a, b] : entryParts)
        EXPECT_TRUE(Apart(RectTransformOf(entry->Find(a)->gameObject())->worldRect(),
                          RectTransformOf(entry->Find(b)->gameObject())->worldRect()))
            << entry->gameObject().name() << ": " << a << " and " << b;
    const Rect video = RectTransformOf(*Under(shop + "GoldVideoButton"))->worldRect();
    EXPECT_TRUE(Apart(video, RectTransformOf(*Under(shop + "Hint"))->worldRect())) << "the video button and the hint";
    EXPECT_TRUE(Apart(video, RectTransformOf(*Under(shop + "CloseButton"))->worldRect())) << "the video button and Close";
    for (const std::string& details : {shop + "ShopItemDetails", std::string("MenuMusic/InventoryPanel/ItemDetails")}) {
      ShowPanel(details.rfind(shop, 0) == 0 ? shop : "MenuMusic/InventoryPanel");
      Under(details)->SetActive(true);
      ui::System(world()).UpdateLayout();
      for (const auto& [a, b] : popUpParts)
        EXPECT_TRUE(Apart(RectTransformOf(*Under(details + "/" + a))->worldRect(),
                          RectTransformOf(*Under(details + "/" + b))->worldRect()))
            << details << ": " << a << " and " << b;
      if (details.rfind(shop, 0) != 0) {  // the hangar's pop-up leaves the ship's heading readable
        EXPECT_TRUE(Apart(RectTransformOf(*Under(details))->worldRect(),
                          RectTransformOf(*Under("MenuMusic/InventoryPanel/EquipmentPanel/Title"))->worldRect()));
      }
      Under(details)->SetActive(false);
    }
  }
}

// A notice in flight ("Our cargo ship has arrived, …") leaves the hull, energy and thrust bars
// and the readouts of the top corners readable, from 16:9 to the widest screens.
TEST_F(LayoutTable, TheNoticeKeepsOffTheFlightBarsAndReadouts) {
  const char* const covered[] = {"PlayerPanel/Bars/HealthBar", "PlayerPanel/Bars/EnergyBar",
                                 "PlayerPanel/Bars/ThrustBar", "ScorePanel/ObjectiveText", "ScorePanel/GoldValue",
                                 "ScorePanel/MineralText",     "ScorePanel/PopDisplay"};
  for (const Size& size : kSizes) {
    if (size.w * 9 < size.h * 16) continue;  // narrower than 16:9: the corners come too close
    SCOPED_TRACE(std::string(size.what) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
    ui::SetScreen(world(), static_cast<float>(size.w), static_cast<float>(size.h));
    HideAll();
    for (const char* p : {"PlayerPanel", "ScorePanel", "Notice", "Notice/Box"}) Under(p)->SetActive(true);
    for (const char* p : {"PlayerPanel/Bars", "ScorePanel/ObjectiveText"}) Under(p)->SetActive(true);
    ui::System(world()).UpdateLayout();
    const Rect notice = RectTransformOf(*Under("Notice/Box"))->worldRect();
    for (const char* p : covered) {
      GameObject* go = Under(p);
      ASSERT_NE(go, nullptr) << p;
      EXPECT_TRUE(Apart(notice, RectTransformOf(*go)->worldRect())) << p;
    }
  }
}

TEST_F(LayoutTable, TheOptionsAndHelpPanelsFitEveryScreen) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::string(size.what) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
    ui::SetScreen(world(), static_cast<float>(size.w), static_cast<float>(size.h));
    HideAll();
    render::OptionsPanel::Of(world()).Show(true);
    std::vector<Selectable*> buttons;
    ui::System(world()).UpdateLayout();
    Collect(*render::OptionsPanel::Of(world()).root(), buttons);
    EXPECT_GT(buttons.size(), 20u);
    for (Selectable* b : buttons) {
      const std::string path = ObjectPath(b->gameObject());
      const Rect r = RectTransformOf(b->gameObject())->worldRect();
      EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= size.w + 0.5f && r.y + r.height <= size.h + 0.5f)
          << path;
      Vector2 p;
      EXPECT_TRUE(ui::VisiblePoint(world(), path, p));
    }
    render::OptionsPanel::Of(world()).Show(false);
    render::HelpPanel::Of(world()).Show(true);
    Vector2 p;
    EXPECT_TRUE(ui::VisiblePoint(world(), "HelpPanel/Panel/Close", p));
  }
}

}  // namespace
}  // namespace zeph
