// Drag and drop between inventory and equipment slots.
#include <string>
#include <utility>

#include "platform/ui/canvas.h"
#include "platform/ui/draggable.h"
#include "support/ui_driver.h"
#include "ui_fixture.h"

namespace zeph::test {
namespace {

// A slot holding an item name; a drop swaps the two slots' items.
class TestSlot : public Component, public IDropHandler {
 public:
  std::string item;
  bool accept = true;
  int drops = 0;
  // Counts the call before the checks, so a refused drop still raises drops. dropAccepted is set
  // only after the swap, which leaves both items untouched on refusal.
  void OnDrop(PointerEventData& e) override {
    ++drops;
    GameObject* from = e.pointerDrag.get();
    TestSlot* src = from ? from->GetComponent<TestSlot>() : nullptr;
    if (!src || !accept) return;
    // A swap also serves as a move: "Laser" dropped on an empty slot leaves "Laser" there and ""
    // in the source.
    std::swap(item, src->item);
    e.dropAccepted = true;
  }
};

// A drop target that lights up while something is dragged over it.
class TrashCan : public Component, public IPointerEnterHandler, public IPointerExitHandler, public IDropHandler {
 public:
  bool highlighted = false;
  std::string recycled;
  // pointerDrag is empty while nothing is dragged, so a plain hover does not light the can.
  void OnPointerEnter(PointerEventData& e) override { highlighted = static_cast<bool>(e.pointerDrag); }
  void OnPointerExit(PointerEventData&) override { highlighted = false; }
  void OnDrop(PointerEventData& e) override {
    // The pointer is still over the can at release, so the highlight is cleared here and does not
    // depend on an exit event.
    highlighted = false;
    TestSlot* src = e.pointerDrag ? e.pointerDrag->GetComponent<TestSlot>() : nullptr;
    // An empty slot can still be dragged here. Returning early keeps recycled as it was and leaves
    // the drop unaccepted.
    if (!src || src->item.empty()) return;
    recycled = src->item;
    src->item.clear();
    e.dropAccepted = true;
  }
};

class DragDropTest : public UiTest {
 protected:
  // The tests' screen points follow from these offsets, with the canvas centre at (960, 540) and y
  // pointing up. Slot1 is at (960 - 200, 540 + 200) = (760, 740), Slot3 at (1160, 740), WeaponL at
  // (860, 340) and WeaponR at (1060, 340). Moving a box here means changing those points too.
  void SetUp() override {
    canvas = MakeCanvas("Canvas");
    GameObject* inventory = Box("Inventory", canvas, {0, 200}, {800, 200});
    GameObject* equipment = Box("Equipment", canvas, {0, -200}, {800, 200});
    const char* items[] = {"Shield", "", "Laser"};
    for (int i = 0; i < 3; ++i) Slot(inventory, "Slot" + std::to_string(i + 1), {-200.0f + 200 * i, 0}, items[i]);
    Slot(equipment, "WeaponL", {-100, 0}, "");
    Slot(equipment, "WeaponR", {100, 0}, "Cannon");
    Frames(1);
  }
  // The Draggable moves the icon as its visual, so the slot's own 100x100 box stays in place as a
  // drop target while the 80x80 icon travels.
  TestSlot* Slot(GameObject* parent, const std::string& name, Vector2 pos, const std::string& item) {
    GameObject* s = Box(name, parent, pos, {100, 100});
    GameObject* icon = Box("Icon", s, {}, {80, 80});
    auto* slot = s->AddComponent<TestSlot>();
    slot->item = item;
    s->AddComponent<Draggable>()->visual = RectTransformOf(*icon);
    return slot;
  }
  // The path must name a live object, since the result of Find is dereferenced unchecked.
  TestSlot* At(const std::string& path) { return ui::Find(world, path)->GetComponent<TestSlot>(); }
  GameObject* canvas = nullptr;
};

TEST_F(DragDropTest, DragAnInventoryItemOntoAnEquipmentSlot) {
  EXPECT_TRUE(ui::Drag(world, "Inventory/Slot3", "Equipment/WeaponL"));
  EXPECT_EQ(At("Equipment/WeaponL")->item, "Laser");
  EXPECT_EQ(At("Inventory/Slot3")->item, "");
  EXPECT_TRUE(es().lastDropAccepted());
  auto* d = ui::Find(world, "Inventory/Slot3")->GetComponent<Draggable>();
  EXPECT_TRUE(d->lastDropAccepted());
  EXPECT_EQ(d->lastDropTarget(), ui::Find(world, "Equipment/WeaponL"));
  // The icon is back in its slot, where it was.
  GameObject* icon = ui::Find(world, "Inventory/Slot3/Icon");
  ASSERT_NE(icon, nullptr);
  // Slot() built the icon at offset (0, 0) with size 80x80, so both must survive the trip to the
  // canvas and back.
  EXPECT_EQ(Rt(icon).anchoredPosition, Vector2(0, 0));
  EXPECT_EQ(Rt(icon).sizeDelta, Vector2(80, 80));
  // The icon was built without a CanvasGroup, so none may be left on it after the drag.
  EXPECT_EQ(icon->GetComponent<CanvasGroup>(), nullptr);
  // Back again: the two swap.
  EXPECT_TRUE(ui::Drag(world, "Equipment/WeaponR", "Inventory/Slot3"));
  // The first drag emptied Slot3, so this swap brings "Cannon" in and sends "" to WeaponR.
  EXPECT_EQ(At("Inventory/Slot3")->item, "Cannon");
  EXPECT_EQ(At("Equipment/WeaponR")->item, "");
}

TEST_F(DragDropTest, TheIconFollowsThePointerAboveEverythingAndLetsHitsThrough) {
  const Vector2 from{760, 740};  // Slot1's centre
  es().PointerDown(0, from);
  Frames(1);
  for (Vector2 p : {Vector2{770, 740}, Vector2{900, 600}, Vector2{1160, 740}}) {
    es().PointerMove(0, p);
    Frames(1);
  }
  GameObject* icon = world.Find("Canvas/Icon");
  ASSERT_NE(icon, nullptr) << "raised to the canvas while dragged";
  // Later siblings are drawn on top, so the last index puts the icon above both panels.
  EXPECT_EQ(icon->transform().GetSiblingIndex(), canvas->transform().childCount() - 1);
  // The press was at the slot's centre, which is also the icon's, so the icon's centre must match
  // the pointer with no offset.
  EXPECT_NEAR(Rt(icon).worldRect().center().x, 1160, 1e-2f);
  EXPECT_NEAR(Rt(icon).worldRect().center().y, 740, 1e-2f);
  EXPECT_NEAR(Rt(icon).worldRect().width, 80, 1e-3f);
  const auto hits = es().RaycastAll({1160, 740});
  ASSERT_FALSE(hits.empty());
  // The dragged icon lets the hit through to what lies under it.
  EXPECT_NE(hits.front().gameObject.get(), icon);
  // The front hit may be Slot3's own icon, so the test asks for a place under Slot3 and not for an
  // exact object.
  EXPECT_TRUE(hits.front().gameObject->transform().IsChildOf(ui::Find(world, "Inventory/Slot3")->transform()));
  es().PointerUp(0, {1160, 740});
  Frames(1);
  EXPECT_EQ(At("Inventory/Slot3")->item, "Shield");
  EXPECT_EQ(At("Inventory/Slot1")->item, "Laser");
  // After the drop the icon returns to its own slot. Only the item strings change places.
  EXPECT_NE(world.Find("Canvas/Inventory/Slot1/Icon"), nullptr);
}

TEST_F(DragDropTest, RefusedAndMissedDrops) {
  At("Equipment/WeaponR")->accept = false;
  EXPECT_TRUE(ui::Drag(world, "Inventory/Slot1", "Equipment/WeaponR"));  // its handler ran...
  EXPECT_FALSE(es().lastDropAccepted());                                 // ...and refused
  EXPECT_EQ(At("Inventory/Slot1")->item, "Shield");
  EXPECT_EQ(At("Equipment/WeaponR")->drops, 1);
  // Dropped on the panel between two slots: no handler takes it.
  es().PointerDown(0, {760, 740});
  // Slot1 spans x 710 to 810 and Slot2 910 to 1010, so x = 860 falls in the gap, on the Inventory
  // panel.
  es().PointerMove(0, {860, 740});
  es().PointerUp(0, {860, 740});
  Frames(1);
  EXPECT_EQ(es().lastDropTarget(), nullptr);
  EXPECT_FALSE(es().lastDropAccepted());
  EXPECT_EQ(At("Inventory/Slot1")->item, "Shield");
  // A background panel cannot be dragged.
  EXPECT_FALSE(ui::Drag(world, "Equipment", "Equipment/WeaponL"));
}

TEST_F(DragDropTest, ATargetThatDisappearsMidDrag) {
  TestSlot* weaponR = At("Equipment/WeaponR");
  es().PointerDown(0, {760, 740});
  es().PointerMove(0, {800, 600});
  Frames(1);
  // The drag is under way with its icon raised, but not yet over WeaponR. From here on weaponR
  // must not be used, so the later check looks it up by path.
  world.Destroy(&weaponR->gameObject());
  es().PointerMove(0, {1000, 400});
  Frames(1);
  es().PointerMove(0, {1060, 340});  // where WeaponR was
  es().PointerUp(0, {1060, 340});
  Frames(1);
  EXPECT_EQ(es().lastDropTarget(), nullptr);
  // With no drop handler left at that point, the item stays put and the icon goes home.
  EXPECT_EQ(At("Inventory/Slot1")->item, "Shield");
  EXPECT_NE(world.Find("Canvas/Inventory/Slot1/Icon"), nullptr);
  EXPECT_EQ(world.Find("Canvas/Equipment/WeaponR"), nullptr);
}

TEST_F(DragDropTest, ASourceThatDisappearsMidDrag) {
  es().PointerDown(0, {1160, 740});  // Slot3
  es().PointerMove(0, {1000, 500});
  Frames(1);
  ASSERT_NE(world.Find("Canvas/Icon"), nullptr);
  // The floating icon now sits under the canvas and not under Slot3, so it is not removed as a
  // child of the slot and has to be cleaned up separately.
  world.Destroy(ui::Find(world, "Inventory/Slot3"));
  Frames(1);
  es().PointerMove(0, {860, 340});
  es().PointerUp(0, {860, 340});  // over WeaponL
  Frames(2);
  EXPECT_EQ(world.Find("Canvas/Icon"), nullptr) << "the floating icon went with its slot";
  // The release is over a live slot, yet a drag whose source is gone must not deliver a drop.
  EXPECT_EQ(At("Equipment/WeaponL")->drops, 0);
  EXPECT_EQ(At("Equipment/WeaponL")->item, "");
}

TEST_F(DragDropTest, ATrashCanHighlightsWhileAnItemIsOverItAndTakesIt) {
  GameObject* can = Box("Trash", canvas, {600, 0}, {100, 100});  // (1510, 490) .. (1610, 590)
  auto* trash = can->AddComponent<TrashCan>();
  Frames(1);
  es().PointerMove(-1, {1560, 540});  // the mouse passing over without a drag
  Frames(1);
  EXPECT_FALSE(trash->highlighted);
  es().PointerDown(0, {760, 740});
  es().PointerMove(0, {1000, 600});
  es().PointerMove(0, {1560, 540});
  Frames(1);
  EXPECT_TRUE(trash->highlighted);
  // x = 1300 is left of the can's edge at 1510, so this move leaves it with the drag still going
  // on, and the highlight must go out before any drop.
  es().PointerMove(0, {1300, 540});
  Frames(1);
  EXPECT_FALSE(trash->highlighted);
  es().PointerMove(0, {1560, 540});
  es().PointerUp(0, {1560, 540});
  Frames(1);
  EXPECT_FALSE(trash->highlighted);
  EXPECT_EQ(trash->recycled, "Shield");
  EXPECT_EQ(At("Inventory/Slot1")->item, "");
  EXPECT_TRUE(es().lastDropAccepted());
}

TEST_F(DragDropTest, TwoThumbsOnOneSlotDropItsItemOnce) {
  // These are the slot centres from SetUp: Slot1 and Slot2 lie 200 apart in the inventory row, and
  // WeaponL is in the equipment row.
  const Vector2 slot1{760, 740}, weaponL{860, 340}, slot2{960, 740};
  es().PointerDown(0, slot1);
  es().PointerMove(0, {800, 600});
  Frames(1);
  ASSERT_NE(world.Find("Canvas/Icon"), nullptr);
  // A second thumb lands on the same slot and drags off somewhere else.
  es().PointerDown(1, slot1);
  es().PointerMove(1, {1400, 900});
  es().PointerMove(0, {850, 400});
  Frames(1);
  GameObject* icon = world.Find("Canvas/Icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_NEAR(Rt(icon).worldRect().center().x, 850, 1e-2f) << "the icon follows the first thumb only";
  // The second thumb lets go over another slot: no drop, and the icon stays with the first.
  es().PointerMove(1, slot2);
  es().PointerUp(1, slot2);
  Frames(1);
  // The first thumb already holds Slot1's drag, so the second one's release over Slot2 must
  // neither call OnDrop nor move the item.
  EXPECT_EQ(At("Inventory/Slot2")->drops, 0);
  EXPECT_EQ(At("Inventory/Slot1")->item, "Shield");
  EXPECT_NE(world.Find("Canvas/Icon"), nullptr);
  es().PointerMove(0, weaponL);
  es().PointerUp(0, weaponL);
  Frames(1);
  EXPECT_EQ(At("Equipment/WeaponL")->item, "Shield");
  EXPECT_EQ(At("Inventory/Slot1")->item, "");
  EXPECT_TRUE(es().lastDropAccepted());
  EXPECT_NE(world.Find("Canvas/Inventory/Slot1/Icon"), nullptr);
}

}  // namespace
}  // namespace zeph::test
