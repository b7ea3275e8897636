// EventSystem: the UI's per-World system (world.ctx<EventSystem>(), created by the first
// Canvas). It lays out every canvas, takes input from the front-end (or a test), and routes it.
//
// Input is queued by the calls below (main thread only) and processed at the next frame start,
// in call order; the layout is brought up to date before each event. Pointer ids: -1 is the
// mouse (it keeps hovering after a release), 0, 1, 2 ... are touches (gone after release).
//
// Pointer routing, per pointer and independently of the others:
//   down   the top-most graphic under the pointer (canvas renderOrder, then draw order; only
//          raycastTarget graphics whose CanvasGroups block, inside their RectMask2Ds, passing
//          IRaycastFilters) is hit. Selection moves off the selected object unless the hit is
//          inside it. OnPointerDown goes up the parents to the first handler, which becomes
//          pointerPress (else the first click handler does); the first drag handler becomes
//          pointerDrag and gets OnInitializePotentialDrag.
//   move   enter/exit; once the pointer has moved dragThreshold pixels from the press (or at
//          once when useDragThreshold was cleared) pointerDrag gets OnBeginDrag, and from then
//          OnDrag on every move; a press on another object is cancelled (OnPointerUp, no click).
//   up     OnPointerUp to pointerPress; OnPointerClick when the release hits the same click
//          handler; else, while dragging, OnDrop up the parents from the hit; then OnEndDrag.
//          Of several pointers dragging one object, only the one that began first drops it, and
//          a source being destroyed drops nothing.
// Keyboard and gamepad: Navigate moves the selection (OnMove on the selected object; with
// nothing selected it selects firstSelectedGameObject or the first selectable), Submit and
// Cancel go to the selected object, TypeText and Key to the selected text field.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/frame_order.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/engine/world_system.h"
#include "platform/engine/event.h"
#include "platform/ui/event_data.h"
#include "platform/ui/text.h"

namespace zeph {

class Canvas;
class Selectable;

class EventSystem : public WorldSystem {
 public:
  explicit EventSystem(World& world);
  ~EventSystem() override;
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // The event system of World::Current(); null when there is no current World or no UI yet.
  static EventSystem* current();
  World& world() const { return world_; }

  int order() const override { return frame_order::kEventSystem; }
  void OnFrameStart(World&) override;
  void OnRender(World&) override;

  // ---------------------------------------------------------------- screen
  void SetScreenSize(Vector2 pixels);  // 1920 x 1080 until told; sizes below 1 become 1
  Vector2 screenSize() const { return screenSize_; }

  // ---------------------------------------------------------------- input (queued)
  void PointerDown(int pointerId, Vector2 screenPosition);
  // A finger (pointer id 0 or more) has gone down in this World: on-screen touch controls that
  // hide for mouse and keyboard players show from then on.
  bool touchSeen() const { return touchSeen_; }
  void PointerMove(int pointerId, Vector2 screenPosition);
  void PointerUp(int pointerId, Vector2 screenPosition);
  // Ends a press without click or drop (touch cancelled, focus lost); drags get OnEndDrag.
  void PointerCancel(int pointerId);
  void Scroll(Vector2 screenPosition, Vector2 delta);
  void Navigate(MoveDirection direction);
  void Submit();
  void Cancel();
  void TypeText(std::string utf8);
  void Key(UiKey key);
  // Processes the queued input now (normally done at frame start). Input queued by handlers
  // while this runs waits for the next call.
  void ProcessInput();
  size_t pendingInput() const { return queue_.size(); }
  // Pixels a pressed pointer moves before a drag begins.
  float dragThreshold = 10;

  // ---------------------------------------------------------------- selection
  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  // Deselects the old object (OnDeselect) and selects go (OnSelect); null clears the selection.
  void SetSelectedGameObject(GameObject* go);
  bool alreadySelecting() const { return selecting_; }
  // Selected by the first Navigate when nothing is selected.
  Ref<GameObject> firstSelectedGameObject;

  // ---------------------------------------------------------------- queries
  // Graphics under a screen point that take hits, top-most first (layout as of now).
  std::vector<RaycastResult> RaycastAll(Vector2 screenPosition);
  bool IsPointerOverGameObject(int pointerId = -1) const;
  // State of a pointer that is down or hovering; null otherwise.
  const PointerEventData* pointer(int pointerId) const;
  // The object whose drop handler took the last drop (null if the last drag hit none).
  GameObject* lastDropTarget() const { return lastDrop_.get(); }
  // Whether that handler set dropAccepted.
  bool lastDropAccepted() const { return lastDropAccepted_; }

  // ---------------------------------------------------------------- layout
  // Brings the layout of every enabled root canvas up to date (fitters, layout groups, scroll
  // views, sliders, rectangles, draw lists). A canvas is laid out only when something its
  // layout reads changed since its last layout; otherwise it is checked (a walk hashing the
  // inputs) and keeps its rectangles. Cheap enough to call whenever fresh rectangles are needed.
  void UpdateLayout();
  // Canvases that own a draw list, bottom first (from the last pass).
  const std::vector<Ref<Canvas>>& drawCanvases() const { return drawCanvases_; }
  // UpdateLayout calls so far (each one is "the latest pass" for laidOutByLastPass).
  int64_t layoutPasses() const { return passes_; }
  // Canvases actually laid out so far (those found unchanged are not counted).
  int64_t canvasLayouts() const { return fullPasses_; }

  // ---------------------------------------------------------------- front-end hooks
  void SetTextMetrics(TextMetrics metrics);
  const TextMetrics& textMetrics() const { return metrics_; }
  // Answers whether a sprite path exists and its pixel size (zero when unknown). The default
  // looks under the World's asset root and reads PNG headers.
  using SpriteResolver = std::function<bool(const std::string& path, Vector2& pixelSize)>;
  void SetSpriteResolver(SpriteResolver resolver);
  // Cached per path; the first miss of a path logs one warning naming the object.
  bool ResolveSprite(const std::string& path, Vector2& pixelSize, const GameObject& user);

  // ---------------------------------------------------------------- widget registration
  void AddCanvas(Canvas& canvas);
  void RemoveCanvas(Canvas& canvas);
  void AddSelectable(Selectable& s);
  void RemoveSelectable(Selectable& s);
  // Enabled selectables in the order they were enabled.
  std::vector<Selectable*> selectables() const;

 private:
  struct Input {
    enum Kind { Down, Move, Up, CancelPointer, ScrollWheel, Nav, SubmitKey, CancelKey, Text, KeyPress };
    Kind kind = Down;
    int pointerId = -1;
    Vector2 position;
    Vector2 delta;
    MoveDirection direction = MoveDirection::None;
    std::string text;
    UiKey key = UiKey::Return;
  };
  void Dispatch(const Input& in);
  void ProcessDown(PointerEventData& p);
  void ProcessMove(PointerEventData& p);
  void ProcessUp(PointerEventData& p, bool cancelled);
  void UpdateHover(PointerEventData& p, GameObject* target);
  bool FirstDragger(const PointerEventData& p) const;
  RaycastResult RaycastTop(Vector2 screenPosition);
  PointerEventData& PointerData(int id, Vector2 position);
  void Reset(BaseEventData& e);

  World& world_;
  Vector2 screenSize_{1920, 1080};
  std::deque<Input> queue_;
  bool processing_ = false;
  std::map<int, PointerEventData> pointers_;
  Ref<GameObject> selected_;
  bool selecting_ = false;
  Ref<GameObject> lastDrop_;
  bool lastDropAccepted_ = false;
  // When each dragging pointer began its drag: of several pointers dragging one object, only
  // the first drops it (two thumbs on one slot must not drop its item twice).
  std::map<int, uint64_t> dragBegan_;
  uint64_t dragCount_ = 0;

  std::vector<Ref<Canvas>> canvases_;
  uint64_t nextRegistration_ = 1;
  std::vector<Ref<Canvas>> drawCanvases_;
  std::vector<Ref<Selectable>> selectables_;
  int64_t passes_ = 0;
  int64_t fullPasses_ = 0;
  uint64_t settingsVersion_ = 0;  // text metrics, sprite resolver, canvas set: a change lays out all

  TextMetrics metrics_;
  bool touchSeen_ = false;
  SpriteResolver spriteResolver_;
  struct SpriteInfo {
    bool found = false;
    Vector2 size;
  };
  std::unordered_map<std::string, SpriteInfo> sprites_;
};

// "Root/Child/Leaf" of an object, for log lines.
std::string ObjectPath(const GameObject& go);

// ---------------------------------------------------------------- calling handlers
namespace ExecuteEvents {

namespace detail {
void ReportHandlerException(const GameObject& go, const char* what);
}

// Calls fn(handler) on every active, enabled component of go implementing H.
// True when at least one was called.
template <class H, class Fn>
bool Execute(GameObject* go, Fn&& fn) {
  if (!go || go->destroyRequested() || !go->activeInHierarchy()) return false;
  std::vector<Ref<Component>> targets;
  for (const auto& c : go->components())
    if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled() && !c->destroyRequested())
      targets.emplace_back(c.get());
  Ref<GameObject> keep(go);
  bool any = false;
  for (const Ref<Component>& r : targets) {
    Component* c = r.get();
    if (!c || !c->isActiveAndEnabled() || c->destroyRequested()) continue;
    any = true;
    ++::zeph::detail::uiCalls;
    try {
      fn(*dynamic_cast<H*>(c));
    } catch (const std::exception& e) {
      if (keep) detail::ReportHandlerException(*keep, e.what());
    }
  }
  return any;
}

template <class H>
bool CanHandle(const GameObject& go) {
  if (go.destroyRequested() || !go.activeInHierarchy()) return false;
  for (const auto& c : go.components())
    if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled() && !c->destroyRequested()) return true;
  return false;
}

// go or the first of its parents that can handle H; null when none.
template <class H>
GameObject* GetEventHandler(GameObject* go) {
  for (Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
    if (CanHandle<H>(t->gameObject())) return &t->gameObject();
  return nullptr;
}

// Executes on the first handler from go up the parents; returns the object that handled it
// (null when none did, or when a handler deleted it).
template <class H, class Fn>
Ref<GameObject> ExecuteHierarchy(GameObject* go, Fn&& fn) {
  Ref<GameObject> h = GetEventHandler<H>(go);
  if (h && Execute<H>(h.get(), fn)) return h;
  return nullptr;
}

}  // namespace ExecuteEvents

}  // namespace zeph
