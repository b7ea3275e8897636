// Hostile timing: handlers that destroy what is being routed, other screen sizes and scales,
// a thumb on a stick while another presses a button.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/draggable.h"
#include "platform/ui/input_field.h"
#include "platform/ui/joystick.h"
#include "support/ui_driver.h"
#include "ui_fixture.h"

namespace zeph::test {
namespace {

// Runs a callback from any pointer, drag or selection event it is given.
class Trap : public Component,
             public IPointerDownHandler,
             public IPointerUpHandler,
             public IPointerClickHandler,
             public IBeginDragHandler,
             public IDragHandler,
             public IEndDragHandler,
             public IDropHandler,
             public ISelectHandler,
             public IDeselectHandler {
 public:
  // Compared with the name each handler passes to Hit, such as "down" or "begin". While it is
  // empty the trap just records.
  std::string on;  // the event that springs it
  std::function<void(Trap&, PointerEventData*)> spring;
  std::vector<std::string> seen;
  // Records the event before springing, because the callback may destroy this object and seen
  // along with it.
  void Hit(const char* what, PointerEventData* e) {
    seen.push_back(what);
    if (on == what && spring) {
      // Calling spring directly would run a std::function that could be destroyed in the middle of
      // its own call. The local copy outlives the trap, and no member is touched once it returns.
      auto fn = spring;  // the trap may go with its object
      fn(*this, e);
    }
  }
  void OnPointerDown(PointerEventData& e) override { Hit("down", &e); }
  void OnPointerUp(PointerEventData& e) override { Hit("up", &e); }
  void OnPointerClick(PointerEventData& e) override { Hit("click", &e); }
  void OnBeginDrag(PointerEventData& e) override { Hit("begin", &e); }
  void OnDrag(PointerEventData& e) override { Hit("drag", &e); }
  void OnEndDrag(PointerEventData& e) override { Hit("end", &e); }
  // Accepts the drop before Hit runs, so the flag is set even if the callback destroys this
  // object.
  void OnDrop(PointerEventData& e) override {
    e.dropAccepted = true;
    Hit("drop", &e);
  }
  // Selection events carry no pointer data, so a spring set on "select" or "deselect" must cope
  // with a null pointer.
  void OnSelect(BaseEventData&) override { Hit("select", nullptr); }
  void OnDeselect(BaseEventData&) override { Hit("deselect", nullptr); }
};

TEST(HostileHandlers, DestroyingWhatIsRoutedMidEvent) {
  struct Case {
    const char* name;
    const char* on;      // event on the source ("A") that springs the trap
    const char* victim;  // "A" (itself), "B" (the drop target), "Canvas"
    // True destroys the victim inside the running handler; false uses Destroy, which defers the
    // removal.
    bool immediate;
  };
  const Case cases[] = {
      {"down destroys itself", "down", "A", true},
      {"down destroys the canvas", "down", "Canvas", true},
      {"begin drag destroys itself", "begin", "A", true},
      {"drag destroys the target", "drag", "B", true},
      {"drag destroys itself (deferred)", "drag", "A", false},
      {"up destroys the canvas", "up", "Canvas", true},
      {"end drag destroys the target", "end", "B", true},
      {"select destroys itself", "select", "A", true},
      {"deselect destroys the canvas", "deselect", "Canvas", true},
  };
  // Each case builds its own world, since the one before may have lost its canvas.
  for (const Case& c : cases) {
    World w(TestOptions());
    World::Scope scope(w);
    GameObject* canvas = CreateUiObject(w, "Canvas");
    canvas->AddComponent<Canvas>();
    // Builds a 100 x 100 box under the canvas, with an Image for the pointer to hit and a Trap to
    // record what arrives.
    auto make = [&](const char* name, Vector2 pos) {
      GameObject* go = CreateUiObject(w, name, &canvas->transform());
      RectTransformOf(*go)->sizeDelta = {100, 100};
      RectTransformOf(*go)->anchoredPosition = pos;
      go->AddComponent<Image>();
      return go->AddComponent<Trap>();
    };
    Trap* a = make("A", {-300, 0});  // centre (660, 540)
    make("B", {300, 0});             // centre (1260, 540)
    a->on = c.on;
    // The victim is looked up when the trap springs, not when it is set. A "drag" trap can spring
    // on several of the six moves, so the target may already be gone by the second one, and the
    // null check then ends the call.
    a->spring = [&, c](Trap& self, PointerEventData*) {
      GameObject* victim = std::string(c.victim) == "A"   ? &self.gameObject()
                           : std::string(c.victim) == "B" ? w.Find("Canvas/B")
                                                          : w.Find("Canvas");
      if (!victim) return;
      if (c.immediate)
        w.DestroyImmediate(victim);
      else
        w.Destroy(victim);
    };
    EventSystem& es = w.ctx<EventSystem>();
    // One frame lays the boxes out, so the pointer positions below can hit them.
    w.Run(1);
    // Pointer input alone need not select a Trap, so these two cases select A and then clear the
    // selection. The variable a is not used after this block, as its object may be destroyed by
    // then.
    if (std::string(c.on) == "select" || std::string(c.on) == "deselect") {
      es.SetSelectedGameObject(&a->gameObject());
      es.SetSelectedGameObject(nullptr);
    }
    es.PointerDown(0, {660, 540});
    // Six steps of 100 pixels run from 760 to 1260, so the last one ends on B's centre. The
    // gesture goes on unchanged even when the source or the canvas vanished at an earlier step.
    for (int i = 1; i <= 6; ++i) es.PointerMove(0, {660.0f + 100 * i, 540});
    es.PointerUp(0, {1260, 540});
    // Gives queued input and the deferred destroy frames to finish in before the state is checked.
    w.Run(2);
    // The event system is clean afterwards and keeps routing.
    EXPECT_EQ(es.pointer(0), nullptr) << c.name;
    EXPECT_EQ(es.pendingInput(), 0u) << c.name;
    // B is gone in the rows whose victim is B or the canvas, and this part is then skipped. The
    // rows that keep it are those that destroy A, which is why no drop may have reached it.
    if (GameObject* alive = w.Find("Canvas/B")) {
      Trap* t = alive->GetComponent<Trap>();
      // A source that went (or is going) away delivers no drop.
      EXPECT_EQ(std::count(t->seen.begin(), t->seen.end(), "drop"), 0) << c.name;
      // Forgets the first gesture, so the exact comparison below sees just the press of pointer 1.
      t->seen.clear();
      es.PointerDown(1, {1260, 540});
      es.PointerUp(1, {1260, 540});
      w.Run(1);
      EXPECT_EQ(t->seen, (std::vector<std::string>{"down", "up", "click"})) << c.name;
    }
  }
}

TEST(HostileHandlers, AClickThatDestroysTheSelectedFieldAndTypingAfterwards) {
  World w(TestOptions());
  World::Scope scope(w);
  GameObject* canvas = CreateUiObject(w, "Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* go = CreateUiObject(w, "Chat", &canvas->transform());
  RectTransformOf(*go)->sizeDelta = {300, 40};
  go->AddComponent<Image>();
  auto* field = go->AddComponent<InputField>();
  int submits = 0;
  // The field is destroyed while its own onSubmit is still being invoked, so the code that raised
  // the event returns into an object that no longer exists.
  field->onSubmit.AddListener([&](const std::string&) {
    ++submits;
    w.DestroyImmediate(&field->gameObject());
  });
  w.Run(1);
  ASSERT_TRUE(ui::TypeInto(w, "Canvas/Chat", "gg", /*submit=*/true));
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(w.Find("Canvas/Chat"), nullptr);
  EventSystem& es = w.ctx<EventSystem>();
  EXPECT_EQ(es.currentSelectedGameObject(), nullptr);
  // With the field gone and nothing selected, each of these inputs has no receiver. They must be
  // dropped without a crash, and the submit count must stay at 1.
  es.TypeText("more");
  es.Key(UiKey::Backspace);
  es.Submit();
  es.Navigate(MoveDirection::Down);
  w.Run(1);
  EXPECT_EQ(submits, 1);
}

// ---------------------------------------------------------------- other screens

struct Screen {
  const char* name;
  Vector2 pixels;
  CanvasScaleMode mode;
  // Matters to the ConstantPixelSize row, where 2 means two pixels per unit, so its 1920 x 1080
  // screen is a canvas of 960 x 540 units.
  float factor;
};
const Screen kScreens[] = {
    {"reference", {1920, 1080}, CanvasScaleMode::ScaleWithScreenSize, 1},
    {"small landscape", {1280, 720}, CanvasScaleMode::ScaleWithScreenSize, 1},
    {"tall phone", {2340, 1080}, CanvasScaleMode::ScaleWithScreenSize, 1},
    {"portrait", {1080, 2340}, CanvasScaleMode::ScaleWithScreenSize, 1},
    {"constant pixel size x2", {1920, 1080}, CanvasScaleMode::ConstantPixelSize, 2},
};

// A Slot whose drop swaps names with the dragged slot.
class NameSlot : public Component, public IDropHandler {
 public:
  std::string item;
  void OnDrop(PointerEventData& e) override {
    // A drop with no dragged object, or one without a NameSlot, leaves both the items and
    // dropAccepted untouched.
    NameSlot* src = e.pointerDrag ? e.pointerDrag->GetComponent<NameSlot>() : nullptr;
    if (!src) return;
    std::swap(item, src->item);
    e.dropAccepted = true;
  }
};

class ScreenTest : public UiTest {
 protected:
  // Builds the whole scene for one screen and runs a frame, so rectangles are ready when it
  // returns. Each call overwrites left, right and fire; a caller that builds again must first
  // destroy the old canvas, or paths such as "Canvas/Fire" would match two objects.
  void Build(const Screen& s) {
    es().SetScreenSize(s.pixels);
    GameObject* canvas = MakeCanvas("Canvas");
    auto* c = canvas->GetComponent<Canvas>();
    c->scaleMode = s.mode;
    c->scaleFactor = s.factor;
    left = Stick("LeftJoystick", canvas, {0, 0}, {200, 200});
    right = Stick("RightJoystick", canvas, {1, 0}, {-200, 200});
    // A hold button in the upper right, two slots in the middle.
    fire = Node("Fire", canvas, {1, 1}, {1, 1}, {-150, -150}, {120, 120});
    fire->AddComponent<Image>();
    fire->AddComponent<Button>()->onClick.AddListener([this] { ++fires; });
    for (int i = 0; i < 2; ++i) {
      // The slots sit at x = -150 and +150 from the middle; the first holds "Laser" and the second
      // is empty.
      GameObject* slot = Box(i == 0 ? "Slot1" : "Slot2", canvas, {-150.0f + 300 * i, 0}, {100, 100});
      GameObject* icon = Box("Icon", slot, {}, {80, 80});
      slot->AddComponent<NameSlot>()->item = i == 0 ? "Laser" : "";
      // The drag moves the icon and not the slot itself, so the slot keeps its place as a drop
      // target.
      slot->AddComponent<Draggable>()->visual = RectTransformOf(*icon);
    }
    Frames(1);
  }
  Joystick* Stick(const std::string& name, GameObject* canvas, Vector2 anchor, Vector2 pos) {
    GameObject* area = Node(name, canvas, anchor, anchor, pos, {260, 260});
    area->AddComponent<Image>();
    GameObject* knob = Node("Knob", area, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {90, 90});
    // The knob lies on top of the area that carries the Joystick. If it took raycasts, a press in
    // the middle would hit the knob instead.
    knob->AddComponent<Image>()->raycastTarget = false;
    auto* j = area->AddComponent<Joystick>();
    j->handle = RectTransformOf(*knob);
    return j;
  }
  Joystick* left = nullptr;
  Joystick* right = nullptr;
  GameObject* fire = nullptr;
  // Counts clicks across canvases, so a test that calls Build in a loop has to reset it.
  int fires = 0;
};

TEST_F(ScreenTest, TheDriverWorksAtEveryScreenSizeAndScale) {
  for (const Screen& s : kScreens) {
    Build(s);
    // The last argument is the pointer id. The sticks stay held by pointers 0 and 1 until they are
    // released, which leaves 2 free for the button.
    EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/LeftJoystick", {0, 1}, 0)) << s.name;
    EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/RightJoystick", {-0.6f, 0.3f}, 1)) << s.name;
    EXPECT_NEAR(left->Vertical(), 1, 0.02f) << s.name;
    EXPECT_NEAR(right->Horizontal(), -0.6f, 0.02f) << s.name;
    // The knob stays inside its area at full deflection, whatever the scale.
    const Rect area = RectTransformOf(left->gameObject())->worldRect();
    const Rect knob = left->handle->worldRect();
    EXPECT_NEAR(knob.center().x, area.center().x, 0.5f) << s.name;
    // Full deflection puts the knob's centre on the area's top edge: half of 260, or 130 units,
    // which is 260 pixels at a scale of 2.
    EXPECT_NEAR(knob.center().y, area.yMax(), 0.5f) << s.name;
    // A third thumb taps the fire button while both sticks are held.
    EXPECT_TRUE(ui::Click(world, "Canvas/Fire", 2)) << s.name;
    EXPECT_EQ(fires, 1) << s.name;
    EXPECT_NEAR(left->Vertical(), 1, 0.02f) << s.name;
    EXPECT_NEAR(right->Vertical(), 0.3f, 0.02f) << s.name;
    ui::Release(world, 0);
    ui::Release(world, 1);
    // The comparison is exact: a released stick must return to zero and not merely close to it.
    EXPECT_EQ(left->Direction(), Vector2(0, 0)) << s.name;
    EXPECT_EQ(right->Direction(), Vector2(0, 0)) << s.name;
    EXPECT_TRUE(ui::Drag(world, "Canvas/Slot1", "Canvas/Slot2")) << s.name;
    EXPECT_EQ(ui::Find(world, "Canvas/Slot2")->GetComponent<NameSlot>()->item, "Laser") << s.name;
    // The drop swaps the item names, not the objects, so the icon that was dragged must be back
    // under its own slot.
    EXPECT_NE(world.Find("Canvas/Slot1/Icon"), nullptr) << s.name;
    // Clears the scene for the next Build. From here left, right and fire dangle until that call
    // sets them again.
    world.DestroyImmediate(world.Find("Canvas"));
    fires = 0;
  }
}

TEST_F(ScreenTest, HoldingAButtonWhileSteering) {
  Build(kScreens[0]);
  EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/LeftJoystick", {1, 0}, 0));
  auto* fireButton = fire->GetComponent<Button>();
  EXPECT_TRUE(ui::Press(world, "Canvas/Fire", 1));
  EXPECT_TRUE(fireButton->isPointerDown());
  // Moving the stick's thumb does not disturb the held button, nor the other way round.
  EXPECT_TRUE(ui::MoveJoystick(world, "Canvas/LeftJoystick", {0, -1}, 0));
  EXPECT_TRUE(fireButton->isPointerDown());
  // Five pixels off centre is still well inside the 120-unit button, so the hold survives the move
  // and the release below counts as a click.
  ui::MoveTo(world, RectTransformOf(*fire)->worldRect().center() + Vector2{5, 5}, 1);
  EXPECT_NEAR(left->Vertical(), -1, 0.02f);
  ui::Release(world, 1);
  EXPECT_FALSE(fireButton->isPointerDown());
  EXPECT_EQ(fires, 1);
  // Releasing pointer 1 must not let go of the stick, which pointer 0 still holds.
  EXPECT_NEAR(left->Vertical(), -1, 0.02f);
}

TEST_F(UiTest, HiddenObjectsKeepTheirRectanglesButAreNotLaidOutByTheLastPass) {
  GameObject* hud = MakeCanvas("Hud");
  Button* a = MakeButton("A", hud, {-200, 0}, {100, 100});
  GameObject* menu = MakeCanvas("Menu", 1);
  Button* b = MakeButton("B", menu, {200, 0}, {100, 100});
  Frames(1);
  // The reference stays valid throughout, as the cases hide or move the object but never destroy
  // it.
  RectTransform& rb = Rt(&b->gameObject());
  EXPECT_TRUE(rb.laidOutByLastPass());
  EXPECT_EQ(rb.canvas(), menu->GetComponent<Canvas>());
  const Rect shown = rb.worldRect();
  struct Case {
    const char* name;
    // Each show undoes its hide, so every row starts from the same visible layout and can be
    // compared with the one shown rectangle.
    std::function<void()> hide, show;
  };
  const Case cases[] = {
      {"object hidden", [&] { b->gameObject().SetActive(false); }, [&] { b->gameObject().SetActive(true); }},
      {"canvas off", [&] { menu->GetComponent<Canvas>()->SetEnabled(false); },
       [&] { menu->GetComponent<Canvas>()->SetEnabled(true); }},
      {"moved out of the canvas", [&] { b->gameObject().transform().SetParent(nullptr, false); },
       [&] { b->gameObject().transform().SetParent(&menu->transform(), false); }},
  };
  for (const Case& c : cases) {
    // The row before ended with B selected, so the selection goes back to A first.
    es().SetSelectedGameObject(&a->gameObject());
    c.hide();
    Frames(1);
    EXPECT_FALSE(rb.laidOutByLastPass()) << c.name;
    // laidOut stays true once a pass has placed the object, while laidOutByLastPass speaks of the
    // latest pass alone. Code that wants to know whether something is on screen needs the second.
    EXPECT_TRUE(rb.laidOut()) << c.name;
    EXPECT_EQ(rb.worldRect(), shown) << c.name;  // the last rectangles stay readable
    EXPECT_EQ(rb.canvas(), nullptr) << c.name;
    // Navigation does not pick a button that is not on screen.
    ui::Navigate(world, MoveDirection::Right);
    // B is the button to the right of A, so with B hidden the selection has nowhere to go and
    // stays put.
    EXPECT_EQ(ui::SelectedName(world), "A") << c.name;
    c.show();
    Frames(1);
    EXPECT_TRUE(rb.laidOutByLastPass()) << c.name;
    ui::Navigate(world, MoveDirection::Right);
    EXPECT_EQ(ui::SelectedName(world), "B") << c.name;
  }
}

}  // namespace
}  // namespace zeph::test
