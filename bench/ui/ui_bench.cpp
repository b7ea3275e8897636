// UI layout figures on a game-sized tree (about 830 objects): the HUD (two sticks, buttons, bars,
// chat with a scroll view), an inventory grid with equipment slots, and the lobby's team lists
// and room list. Headless, default text metrics, every sprite resolved.
//   BM_LayoutFullPass     every canvas laid out (the screen size changes each time)
//   BM_LayoutUnchanged    UpdateLayout with nothing changed since the last one
//   BM_LayoutHudBar       the health bar's value changes (one canvas of three is dirty)
//   BM_InputFrame/0       a frame of 20 mouse moves over the lobby and inventory plus a move of
//                         each of two thumbs on the sticks, then the render-time layout
//   BM_InputFrame/1       the same with the mouse moving over empty screen
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/engine/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/layout.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

namespace zeph {
namespace {

// Times the layout and pointer handling of the UI on one large tree held in memory. Building the
// scene creates three canvases through a few small helpers, lays them out and leaves two pointers
// pressed on the sticks, so a benchmark starts from a settled layout. Each benchmark makes its own
// scene outside the timed loop, then changes the screen size, one slider value, the pointers or
// nothing, and calls UpdateLayout on the scene's EventSystem.
struct UiScene {
  UiScene() : world(Options()), scope(world), es(world.ctx<EventSystem>()) {
    es.SetSpriteResolver([](const std::string&, Vector2& size) {
      size = {64, 64};
      return true;
    });
    BuildHud();
    BuildInventory();
    BuildLobby();
    // The presses below aim at the sticks' world rectangles, which are known only after a layout
    // has run.
    es.UpdateLayout();
    // Two thumbs resting on the sticks.
    es.PointerDown(0, leftStick->worldRect().center());
    // Pointer ids 0 and 1 stay down for the life of the scene; BM_InputFrame moves the same ids
    // without pressing again, so the ids must match.
    es.PointerDown(1, rightStick->worldRect().center());
    es.ProcessInput();
    es.UpdateLayout();
  }

  static World::Options Options() {
    World::Options o;
    o.settingsPath = ":memory:";
    return o;
  }

  // Every helper but Canvas_ creates its objects here, which keeps the objects count right. The
  // size is relative to the anchors: with equal anchors it is the element's own size, and with
  // anchors {0, 0} to {1, 1} an empty size fills the parent.
  GameObject* Node(const std::string& name, Transform* parent, Vector2 aMin, Vector2 aMax, Vector2 pos,
                   Vector2 size) {
    GameObject* go = CreateUiObject(world, name, parent);
    RectTransform* rt = RectTransformOf(*go);
    rt->anchorMin = aMin;
    rt->anchorMax = aMax;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    ++objects;
    return go;
  }
  GameObject* Box(const std::string& name, Transform* parent, Vector2 size = {100, 100}) {
    GameObject* go = Node(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, size);
    go->AddComponent<Image>()->sprite.path = "ui/panel";
    return go;
  }
  Text* Label(const std::string& name, Transform* parent, const std::string& text) {
    GameObject* go = Node(name, parent, {0, 0}, {1, 1}, {}, {});
    Text* t = go->AddComponent<Text>();
    t->text = text;
    t->raycastTarget = false;
    return t;
  }
  // A root object made without Node, so it adds itself to the count. The inventory has the highest
  // order, 2, and the lobby the lowest, 0.
  GameObject* Canvas_(const std::string& name, int order) {
    GameObject* go = CreateUiObject(world, name);
    go->AddComponent<Canvas>()->sortOrder = order;
    ++objects;
    return go;
  }
  Button* MakeButton(const std::string& name, Transform* parent, Vector2 size = {160, 40}) {
    GameObject* go = Box(name, parent, size);
    Label("Text", &go->transform(), name);
    return go->AddComponent<Button>();
  }
  // The slider is a display only: interactable is off and the value drives the fill. It starts at
  // 1, so the first value of 0 that BM_LayoutHudBar writes is already a change.
  Slider* Bar(const std::string& name, Transform* parent, Vector2 pos) {
    GameObject* go = Node(name, parent, {0, 1}, {0, 1}, pos, {300, 24});
    go->AddComponent<Image>();
    GameObject* area = Node("Fill Area", &go->transform(), {0, 0}, {1, 1}, {}, {});
    GameObject* fill = Node("Fill", &area->transform(), {0, 0}, {1, 1}, {}, {});
    fill->AddComponent<Image>()->raycastTarget = false;
    Slider* s = go->AddComponent<Slider>();
    s->fillRect = RectTransformOf(*fill);
    s->interactable = false;
    s->value = 1;
    return s;
  }
  // Both anchors take aMin, so the area keeps its 300 by 300 size. The knob ignores raycasts, so a
  // press at the centre hits the area that carries the Joystick.
  RectTransform* Stick(const std::string& name, Transform* parent, Vector2 aMin, Vector2 pos) {
    GameObject* area = Node(name, parent, aMin, aMin, pos, {300, 300});
    area->AddComponent<Image>();
    GameObject* knob = Node("Knob", &area->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {120, 120});
    knob->AddComponent<Image>()->raycastTarget = false;
    area->AddComponent<Joystick>()->handle = RectTransformOf(*knob);
    return RectTransformOf(*area);
  }
  // A scroll view whose content is a vertical list sized to its rows.
  Transform* ScrollList(const std::string& name, Transform* parent, Vector2 aMin, Vector2 aMax, Vector2 pos,
                        Vector2 size) {
    GameObject* view = Node(name, parent, aMin, aMax, pos, size);
    view->AddComponent<Image>();
    GameObject* viewport = Node("Viewport", &view->transform(), {0, 0}, {1, 1}, {}, {-20, 0});
    viewport->AddComponent<RectMask2D>();
    GameObject* content = Node("Content", &viewport->transform(), {0, 1}, {1, 1}, {}, {0, 0});
    // With anchors and pivot at the top, the content grows downwards when the fitter raises its
    // height, and the first row stays at the top.
    RectTransformOf(*content)->pivot = {0.5f, 1};
    auto* group = content->AddComponent<VerticalLayoutGroup>();
    group->childForceExpandHeight = false;
    group->spacing = 2;
    // The height follows from the rows: the 60 rooms of 40 with spacing 2 ask for 60 * 40 + 59 * 2
    // = 2518, far more than the 300 of their view, so there is something to scroll.
    content->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
    GameObject* bar = Node("Scrollbar", &view->transform(), {1, 0}, {1, 1}, {-10, 0}, {20, 0});
    bar->AddComponent<Image>();
    GameObject* handle = Node("Handle", &bar->transform(), {0, 0}, {1, 1}, {}, {});
    handle->AddComponent<Image>();
    auto* sb = bar->AddComponent<Scrollbar>();
    sb->handleRect = RectTransformOf(*handle);
    sb->direction = ScrollbarDirection::BottomToTop;
    auto* sr = view->AddComponent<ScrollRect>();
    sr->content = RectTransformOf(*content);
    sr->viewport = RectTransformOf(*viewport);
    sr->horizontal = false;
    sr->verticalScrollbar = sb;
    return &content->transform();
  }

  void BuildHud() {
    Transform* hud = &Canvas_("HUD", 1)->transform();
    leftStick = Stick("MoveStick", hud, {0, 0}, {250, 250});
    rightStick = Stick("AimStick", hud, {1, 0}, {-250, 250});
    for (int i = 0; i < 6; ++i) {
      GameObject* b = Node("Skill" + std::to_string(i), hud, {1, 0}, {1, 0}, {-500 - 110.0f * i, 120}, {100, 100});
      b->AddComponent<Image>();
      for (const char* part : {"Frame", "Icon", "Cooldown"}) {
        Image* img = Box(part, &b->transform())->GetComponent<Image>();
        // The three layers cover the whole button, so they must let the pointer through to the
        // image beneath.
        img->raycastTarget = false;
        img->imageType = ImageType::Filled;
      }
      b->AddComponent<Button>();
    }
    health = Bar("Health", hud, {170, -30});
    Bar("Energy", hud, {170, -60});
    Bar("Shield", hud, {170, -90});
    Box("Minimap", hud, {256, 256});
    Transform* chat = ScrollList("Chat", hud, {0, 0.3f}, {0, 0.3f}, {260, 0}, {500, 300});
    for (int i = 0; i < 80; ++i) Label("Line" + std::to_string(i), chat, "<color=red>Pilot" + std::to_string(i) + "</color>: gg, regroup at the gate");
    GameObject* feed = Node("KillFeed", hud, {1, 1}, {1, 1}, {-200, -150}, {380, 260});
    auto* g = feed->AddComponent<VerticalLayoutGroup>();
    g->childForceExpandHeight = false;
    for (int i = 0; i < 8; ++i) Label("Kill" + std::to_string(i), &feed->transform(), "Alpha destroyed Bravo");
  }

  void BuildInventory() {
    Transform* inv = &Canvas_("Inventory", 2)->transform();
    GameObject* panel = Box("Panel", inv, {900, 900});
    GameObject* grid = Node("Grid", &panel->transform(), {0, 0}, {1, 1}, {0, -40}, {-40, -120});
    auto* gl = grid->AddComponent<GridLayoutGroup>();
    // Eight columns take 8 * 96 + 7 * 8 = 824 of the grid's 860 width (panel 900 less 40). The
    // cell size replaces the 100 by 100 that Box gives a slot.
    gl->cellSize = {96, 96};
    gl->spacing = {8, 8};
    gl->constraint = GridConstraint::FixedColumnCount;
    gl->constraintCount = 8;
    for (int i = 0; i < 64; ++i) {
      GameObject* slot = Box("Slot" + std::to_string(i), &grid->transform());
      Box("Icon", &slot->transform(), {80, 80})->GetComponent<Image>()->raycastTarget = false;
      Label("Count", &slot->transform(), std::to_string(i % 5));
      slot->AddComponent<Button>();
    }
    GameObject* equip = Node("Equipment", &panel->transform(), {0, 1}, {1, 1}, {0, -50}, {-40, 100});
    auto* hl = equip->AddComponent<HorizontalLayoutGroup>();
    hl->spacing = 10;
    for (const char* s : {"WeaponL", "WeaponR", "Hull", "Engine", "Shield", "Radar", "Cargo", "Special"}) {
      GameObject* slot = Box(s, &equip->transform());
      Box("Icon", &slot->transform(), {80, 80})->GetComponent<Image>()->raycastTarget = false;
      Label("Name", &slot->transform(), s);
    }
    MakeButton("Close", &panel->transform());
    Transform* shop = ScrollList("Shop", inv, {1, 0.5f}, {1, 0.5f}, {-300, 0}, {500, 800});
    for (int i = 0; i < 30; ++i) {
      GameObject* row = Node("Item" + std::to_string(i), shop, {0, 0}, {0, 0}, {}, {0, 64});
      row->AddComponent<Image>();
      row->AddComponent<LayoutElement>()->preferredHeight = 64;
      row->AddComponent<Button>();
      Box("Icon", &row->transform(), {56, 56})->GetComponent<Image>()->raycastTarget = false;
      Label("Name", &row->transform(), "Plasma cannon Mk " + std::to_string(i));
      Label("Price", &row->transform(), std::to_string(100 * i) + " cr");
    }
  }

  void BuildLobby() {
    Transform* lobby = &Canvas_("Lobby", 0)->transform();
    for (int team = 0; team < 2; ++team) {
      // The anchors fall at 0.25 and 0.75 of the width, so each list is centred in its half of the
      // screen.
      GameObject* list = Node(team ? "TeamB" : "TeamA", lobby, {0.25f + 0.5f * team, 0.5f}, {0.25f + 0.5f * team, 0.5f},
                              {0, 100}, {800, 700});
      list->AddComponent<Image>();
      auto* v = list->AddComponent<VerticalLayoutGroup>();
      v->spacing = 4;
      v->childForceExpandHeight = false;
      // Ten rows with spacing 4 need 10 * 60 + 9 * 4 = 636 of the list's 700 height.
      for (int i = 0; i < 10; ++i) {
        GameObject* row = Node("Slot" + std::to_string(i), &list->transform(), {0, 0}, {0, 0}, {}, {800, 60});
        row->AddComponent<Image>();
        row->AddComponent<HorizontalLayoutGroup>()->spacing = 6;
        row->AddComponent<LayoutElement>()->preferredHeight = 60;
        Label("Name", &row->transform(), "Player " + std::to_string(team * 10 + i));
        Box("Hero", &row->transform(), {60, 60});
        GameObject* ready = Box("Ready", &row->transform(), {60, 60});
        GameObject* check = Box("Checkmark", &ready->transform(), {40, 40});
        auto* t = ready->AddComponent<Toggle>();
        t->graphic = check->GetComponent<Image>();
        MakeButton("Kick", &row->transform(), {100, 60});
      }
    }
    Transform* rooms = ScrollList("Rooms", lobby, {0.5f, 0}, {0.5f, 0}, {0, 200}, {1200, 300});
    for (int i = 0; i < 60; ++i) {
      GameObject* row = Node("Room" + std::to_string(i), rooms, {0, 0}, {0, 0}, {}, {0, 40});
      row->AddComponent<Image>();
      row->AddComponent<LayoutElement>()->preferredHeight = 40;
      row->AddComponent<Button>();
      Label("Name", &row->transform(), "Room " + std::to_string(i));
      Label("Players", &row->transform(), std::to_string(i % 10) + "/10");
    }
    for (const char* b : {"Start", "Leave", "Settings", "Heroes"}) MakeButton(b, lobby);
  }

  // Declaration order matters: world must exist before scope and es are initialised from it, and
  // it is destroyed after them.
  World world;
  World::Scope scope;
  EventSystem& es;
  RectTransform* leftStick = nullptr;
  RectTransform* rightStick = nullptr;
  Slider* health = nullptr;
  // Ends at 133 for the HUD, 347 for the inventory and 336 for the lobby, so 816 in all.
  int objects = 0;
};

void BM_LayoutFullPass(benchmark::State& state) {
  UiScene scene;
  int i = 0;
  for (auto _ : state) {
    // The width alternates between 1920 and 1921, so each iteration sets a size that differs from
    // the one before; a constant size would leave nothing to lay out again.
    scene.es.SetScreenSize({1920.0f + static_cast<float>(i++ & 1), 1080});
    scene.es.UpdateLayout();
  }
  state.counters["objects"] = scene.objects;
}

void BM_LayoutUnchanged(benchmark::State& state) {
  UiScene scene;
  // The constructor ended with a layout, so even the first iteration finds nothing changed.
  for (auto _ : state) scene.es.UpdateLayout();
  state.counters["objects"] = scene.objects;
}

void BM_LayoutHudBar(benchmark::State& state) {
  UiScene scene;
  int i = 0;
  for (auto _ : state) {
    // The value runs from 0 in steps of 0.01 to 0.99 and starts over, so two iterations in a row
    // never write the same value.
    scene.health->value = static_cast<float>(i++ % 100) / 100.0f;
    scene.es.UpdateLayout();
  }
}

void BM_InputFrame(benchmark::State& state) {
  UiScene scene;
  const bool overEmpty = state.range(0) != 0;
  const Vector2 left = scene.leftStick->worldRect().center();
  const Vector2 right = scene.rightStick->worldRect().center();
  int frame = 0;
  for (auto _ : state) {
    for (int m = 0; m < 20; ++m) {
      // The position advances by 1/400 per move and wraps after 400 moves, which is 20 frames.
      // Over the panels, frame 1 starts at t = 20 / 400 = 0.05, so at {275, 325}.
      const float t = static_cast<float>((frame * 20 + m) % 400) / 400.0f;
      const Vector2 p = overEmpty ? Vector2{900 + 100 * t, 1070} : Vector2{200 + 1500 * t, 300 + 500 * t};
      scene.es.PointerMove(-1, p);
    }
    // One turn takes 60 frames. At frame 15 the left thumb is at {0, 100} from its centre and the
    // right at {100, 0}, so they circle in opposite directions. The radius of 100 stays inside the
    // 150 half-width of the stick areas.
    const float a = static_cast<float>(frame % 60) / 60.0f * 6.2831853f;
    scene.es.PointerMove(0, left + Vector2{std::cos(a), std::sin(a)} * 100);
    scene.es.PointerMove(1, right + Vector2{std::sin(a), std::cos(a)} * 100);
    // All 22 moves come before the single ProcessInput, and the layout runs last so that it picks
    // up what the input changed.
    scene.es.ProcessInput();
    scene.es.UpdateLayout();
    ++frame;
  }
  state.counters["objects"] = scene.objects;
}

// The library may call a function several times while it settles the iteration count, and each
// call builds a fresh scene, which the loop's timing leaves out.
BENCHMARK(BM_LayoutFullPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutHudBar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zeph

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
