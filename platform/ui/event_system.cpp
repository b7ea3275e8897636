/*
 * Queues pointer, key and text input and plays it against the UI tree as handler calls. The input
 * methods only append to queue_; ProcessInput, run at frame start, takes the queue as one batch,
 * refreshes the layout when needed and passes each event to Dispatch, which updates the records in
 * pointers_ and calls handlers through ExecuteEvents. Hit tests read drawCanvases_, the sorted
 * list UpdateLayout rebuilds, so a layout must come before them. Changes to canvases, text metrics
 * or the sprite resolver bump settingsVersion_, which makes canvases lay out again.
 */
#include "platform/ui/event_system.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_pass.h"
#include "platform/ui/selectable.h"

namespace zeph {

GameObject* BaseEventData::selectedObject() const {
  return eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;
}

namespace ExecuteEvents::detail {
void ReportHandlerException(const GameObject& go, const char* what) {
  Log::Error("UI handler on '{0}' threw: {1}", ObjectPath(go), what);
}
}  // namespace ExecuteEvents::detail

std::string ObjectPath(const GameObject& go) {
  std::string path = go.name();
  // Parents are put in front on the way up, giving for example "Menu/Panel/Close" for the object
  // Close.
  for (const Transform* t = go.transform().parent(); t; t = t->parent())
    path = t->gameObject().name() + "/" + path;
  return path;
}

namespace {

// Width and height from a PNG header; false for other files (the size then stays unknown).
bool ReadPngSize(const std::filesystem::path& file, Vector2& size) {
  std::ifstream in(file, std::ios::binary);
  // A PNG opens with an 8-byte signature, then the IHDR chunk: 4 bytes of length, 4 of type, 4 of
  // width and 4 of height, 24 in all.
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(sig, sig + 8, h) || h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R')
    return false;
  auto be = [&](int i) {
    // PNG integers are big-endian: the bytes 0, 0, 1, 0 read as 256. The casts come first so that
    // the top byte is shifted as an unsigned value.
    return (uint32_t(h[i]) << 24) | (uint32_t(h[i + 1]) << 16) | (uint32_t(h[i + 2]) << 8) | uint32_t(h[i + 3]);
  };
  size = {static_cast<float>(be(16)), static_cast<float>(be(20))};
  return true;
}

// Asset paths stay under the asset root: absolute paths and ".." parts are refused.
bool DefaultResolve(const std::string& root, const std::string& path, Vector2& size) {
  namespace fs = std::filesystem;
  const fs::path rel(path);
  // has_root_name also refuses drive-relative Windows paths such as "C:x", which is_absolute lets
  // through.
  if (path.empty() || rel.is_absolute() || rel.has_root_name()) return false;
  for (const auto& part : rel)
    if (part == "..") return false;
  std::vector<fs::path> candidates{fs::path(root) / rel};
  // "icons/sword" is tried as it stands and then as "icons/sword.png"; a path with an extension is
  // tried only as given.
  if (!rel.has_extension()) candidates.push_back(fs::path(root) / (path + ".png"));
  for (const fs::path& p : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) continue;
    size = {};
    // The result is ignored on purpose: an existing file that is not a PNG still counts as found,
    // with its size left at the default.
    ReadPngSize(p, size);
    return true;
  }
  return false;
}

template <class T>
bool Contains(const std::vector<Ref<T>>& v, const T* x) {
  for (const Ref<T>& r : v)
    if (r.get() == x) return true;
  return false;
}

}  // namespace

EventSystem::EventSystem(World& world) : world_(world), metrics_(TextMetrics::Default()) {}

EventSystem::~EventSystem() = default;

EventSystem* EventSystem::current() {
  World* w = World::Current();
  return w ? w->findCtx<EventSystem>() : nullptr;
}

void EventSystem::OnFrameStart(World&) { ProcessInput(); }

void EventSystem::OnRender(World&) { UpdateLayout(); }

void EventSystem::SetScreenSize(Vector2 pixels) {
  // std::max alone would not deal with infinity, so non-finite sizes become 1 first. The lower
  // bound of 1 keeps ComputeScale's ratios and their logarithms defined.
  screenSize_ = {std::isfinite(pixels.x) ? std::max(1.0f, pixels.x) : 1.0f,
                 std::isfinite(pixels.y) ? std::max(1.0f, pixels.y) : 1.0f};
}

// ---------------------------------------------------------------- input queue

namespace {
template <class In, class Kind>
In MakeInput(Kind kind, int id = -1, Vector2 pos = {}) {
  In in;
  in.kind = kind;
  in.pointerId = id;
  in.position = pos;
  return in;
}
}  // namespace

void EventSystem::PointerDown(int id, Vector2 pos) {
  // Noted when the event is queued, not when it is dispatched. Ids from 0 up are touches; the
  // mouse is -1.
  if (id >= 0) touchSeen_ = true;
  queue_.push_back(MakeInput<Input>(Input::Down, id, pos));
}
void EventSystem::PointerMove(int id, Vector2 pos) { queue_.push_back(MakeInput<Input>(Input::Move, id, pos)); }
void EventSystem::PointerUp(int id, Vector2 pos) { queue_.push_back(MakeInput<Input>(Input::Up, id, pos)); }
void EventSystem::PointerCancel(int id) { queue_.push_back(MakeInput<Input>(Input::CancelPointer, id)); }
void EventSystem::Scroll(Vector2 pos, Vector2 delta) {
  Input in = MakeInput<Input>(Input::ScrollWheel, -1, pos);
  in.delta = delta;
  queue_.push_back(in);
}
void EventSystem::Navigate(MoveDirection d) {
  Input in = MakeInput<Input>(Input::Nav);
  in.direction = d;
  queue_.push_back(in);
}
void EventSystem::Submit() { queue_.push_back(MakeInput<Input>(Input::SubmitKey)); }
void EventSystem::Cancel() { queue_.push_back(MakeInput<Input>(Input::CancelKey)); }
void EventSystem::TypeText(std::string utf8) {
  Input in = MakeInput<Input>(Input::Text);
  in.text = std::move(utf8);
  queue_.push_back(std::move(in));
}
void EventSystem::Key(UiKey key) {
  Input in = MakeInput<Input>(Input::KeyPress);
  in.key = key;
  queue_.push_back(in);
}

void EventSystem::ProcessInput() {
  if (processing_) return;  // a handler asked; its input waits for the next call
  World::Scope scope(world_);
  processing_ = true;
  std::deque<Input> batch;
  // Swapping empties queue_ before any handler runs, so input that a handler queues waits for the
  // next call instead of extending this batch.
  batch.swap(queue_);
  // Only UI code (handlers, listeners) can change the tree between two events of a batch: when
  // none ran, the layout the last event saw is still current.
  bool first = true;
  uint64_t callsSeen = 0;
  for (const Input& in : batch) {
    if (first || detail::uiCalls != callsSeen) {
      callsSeen = detail::uiCalls;  // before: listeners run by the layout count as changes
      UpdateLayout();
    }
    first = false;
    Dispatch(in);
  }
  processing_ = false;
}

void EventSystem::Reset(BaseEventData& e) {
  e.eventSystem = this;
  e.used = false;
}

PointerEventData& EventSystem::PointerData(int id, Vector2 position) {
  // The first event of a pointer has no previous position, so its delta is zero. Later ones get
  // the difference: from (10, 10) to (14, 13) gives (4, 3). The other fields persist between
  // events, which is how a press is still known at the release.
  auto [it, inserted] = pointers_.try_emplace(id);
  PointerEventData& p = it->second;
  if (inserted) {
    p.pointerId = id;
    p.position = position;
    p.delta = {};
  } else {
    p.delta = position - p.position;
    p.position = position;
  }
  Reset(p);
  return p;
}

void EventSystem::Dispatch(const Input& in) {
  switch (in.kind) {
    case Input::Down: {
      PointerEventData& p = PointerData(in.pointerId, in.position);
      if (p.pressed) ProcessUp(p, true);  // a second press without a release ends the first
      ProcessDown(p);
      break;
    }
    case Input::Move: {
      ProcessMove(PointerData(in.pointerId, in.position));
      break;
    }
    case Input::Up:
    case Input::CancelPointer: {
      auto it = pointers_.find(in.pointerId);
      // A release for a pointer without a record is dropped; going through PointerData would
      // create a record only to throw it away.
      if (it == pointers_.end()) break;
      PointerEventData& p = it->second;
      // A cancel is queued without a real position, so the pointer keeps its last one.
      if (in.kind == Input::Up) {
        p.delta = in.position - p.position;
        p.position = in.position;
      }
      Reset(p);
      if (p.pressed) ProcessUp(p, in.kind == Input::CancelPointer);
      // A lifted finger no longer hovers over anything, so its objects get their exit calls and
      // its record goes. The mouse keeps its record after a release, as it still points somewhere,
      // and loses it only on a cancel.
      if (in.pointerId >= 0 || in.kind == Input::CancelPointer) {
        UpdateHover(p, nullptr);
        pointers_.erase(in.pointerId);
      }
      break;
    }
    case Input::ScrollWheel: {
      PointerEventData& p = PointerData(-1, in.position);
      p.scrollDelta = in.delta;
      const RaycastResult hit = RaycastTop(in.position);
      UpdateHover(p, hit.gameObject.get());
      ExecuteEvents::ExecuteHierarchy<IScrollHandler>(hit.gameObject.get(),
                                                      [&](IScrollHandler& h) { h.OnScroll(p); });
      // The record outlives this event, so a delta left in it would show up in later move and
      // press events.
      p.scrollDelta = {};
      break;
    }
    case Input::Nav: {
      GameObject* sel = selected_.get();
      // With nothing active selected, a direction only picks a starting point and sends no OnMove:
      // firstSelectedGameObject if it is active, else the first registered selectable that is
      // enabled, interactable and open to navigation.
      if (!sel || !sel->activeInHierarchy()) {
        GameObject* first = firstSelectedGameObject.get();
        if (first && first->activeInHierarchy()) {
          SetSelectedGameObject(first);
        } else {
          for (Selectable* s : selectables())
            if (s->isActiveAndEnabled() && s->IsInteractable() && s->navigation.mode != NavigationMode::None) {
              SetSelectedGameObject(&s->gameObject());
              break;
            }
        }
        break;
      }
      AxisEventData e;
      Reset(e);
      e.moveDir = in.direction;
      e.moveVector = in.direction == MoveDirection::Left    ? Vector2{-1, 0}
                     : in.direction == MoveDirection::Right ? Vector2{1, 0}
                     : in.direction == MoveDirection::Up    ? Vector2{0, 1}
                     : in.direction == MoveDirection::Down  ? Vector2{0, -1}
                                                            : Vector2{};
      ExecuteEvents::Execute<IMoveHandler>(sel, [&](IMoveHandler& h) { h.OnMove(e); });
      break;
    }
    case Input::SubmitKey:
    case Input::CancelKey: {
      BaseEventData e;
      Reset(e);
      if (in.kind == Input::SubmitKey)
        ExecuteEvents::Execute<ISubmitHandler>(selected_.get(), [&](ISubmitHandler& h) { h.OnSubmit(e); });
      else
        ExecuteEvents::Execute<ICancelHandler>(selected_.get(), [&](ICancelHandler& h) { h.OnCancel(e); });
      break;
    }
    case Input::Text:
    case Input::KeyPress: {
      TextInputEventData e;
      Reset(e);
      e.isKey = in.kind == Input::KeyPress;
      e.key = in.key;
      e.text = in.text;
      ExecuteEvents::Execute<ITextInputHandler>(selected_.get(), [&](ITextInputHandler& h) { h.OnTextInput(e); });
      break;
    }
  }
}

// ---------------------------------------------------------------- pointers

void EventSystem::ProcessDown(PointerEventData& p) {
  using namespace ExecuteEvents;
  // A press is not a movement, even if the pointer arrived here by a jump since its last event.
  p.delta = {};
  const RaycastResult hit = RaycastTop(p.position);
  p.pointerCurrentRaycast = hit;
  GameObject* go = hit.gameObject.get();
  UpdateHover(p, go);
  p.pressed = true;
  p.eligibleForClick = true;
  p.dragging = false;
  p.useDragThreshold = true;
  p.dropAccepted = false;
  p.pressPosition = p.position;
  p.pointerPressRaycast = hit;

  // Pressing outside the selected object deselects it (a press on a selectable then selects it).
  if (GetEventHandler<ISelectHandler>(go) != selected_.get()) SetSelectedGameObject(nullptr);
  go = hit.gameObject.get();  // a deselect handler may have removed it

  Ref<GameObject> pressed = ExecuteHierarchy<IPointerDownHandler>(go, [&](IPointerDownHandler& h) { h.OnPointerDown(p); });
  // Read again through the Ref because the press handler may have destroyed the object that was
  // hit.
  go = hit.gameObject.get();
  // An object that handles only clicks still has to be recorded as pressed, or ProcessUp would
  // have nothing to match the release against.
  if (!pressed) pressed = GetEventHandler<IPointerClickHandler>(go);
  const float now = world_.time().realtimeSinceStartup;
  // The gap is measured from the previous press, and lastPress is set by ProcessUp. Presses on one
  // object at 1.0, 1.2 and 1.6 seconds count 1, 2 and then 1 again.
  if (pressed && pressed == p.lastPress && now - p.clickTime < 0.3f)
    ++p.clickCount;
  else
    p.clickCount = 1;
  p.clickTime = now;
  p.pointerPress = pressed;
  p.rawPointerPress = go;
  // The drag source is looked up by IDragHandler, so an object that implements only the begin or
  // end interface is not chosen as one.
  p.pointerDrag = GetEventHandler<IDragHandler>(go);
  if (GameObject* d = p.pointerDrag.get())
    Execute<IInitializePotentialDragHandler>(d, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p); });
}

void EventSystem::ProcessMove(PointerEventData& p) {
  using namespace ExecuteEvents;
  const RaycastResult hit = RaycastTop(p.position);
  p.pointerCurrentRaycast = hit;
  UpdateHover(p, hit.gameObject.get());
  if (!p.pressed || !p.pointerDrag) return;
  if (!p.dragging) {
    const float t = std::max(0.0f, dragThreshold);
    // Squared lengths avoid a root: with a threshold of 10, a travel of (6, 8) gives 100 >= 100
    // and starts the drag. A threshold of 0 or less starts it at the first move.
    if (!p.useDragThreshold || (p.position - p.pressPosition).sqrMagnitude() >= t * t) {
      // The running number records which pointer began first, for FirstDragger. It is set before
      // OnBeginDrag, while p.dragging turns true only after the handlers have returned.
      dragBegan_[p.pointerId] = ++dragCount_;
      Execute<IBeginDragHandler>(p.pointerDrag.get(), [&](IBeginDragHandler& h) { h.OnBeginDrag(p); });
      p.dragging = true;
    }
  }
  if (!p.dragging) return;
  // A drag takes the pointer over from a press on another object: that press ends unclicked.
  if (p.pointerPress && p.pointerPress != p.pointerDrag) {
    Execute<IPointerUpHandler>(p.pointerPress.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
    p.eligibleForClick = false;
    p.pointerPress.reset();
    p.rawPointerPress.reset();
  }
  // The move that starts a drag also gets here, so OnBeginDrag is followed at once by OnDrag with
  // the same position.
  if (GameObject* d = p.pointerDrag.get()) Execute<IDragHandler>(d, [&](IDragHandler& h) { h.OnDrag(p); });
}

void EventSystem::ProcessUp(PointerEventData& p, bool cancelled) {
  using namespace ExecuteEvents;
  // A cancelled pointer hits nothing, which rules out both a click and a drop. The pressed object
  // still gets its OnPointerUp and a running drag its OnEndDrag, so neither is left in a
  // half-finished state.
  const RaycastResult hit = cancelled ? RaycastResult{} : RaycastTop(p.position);
  p.pointerCurrentRaycast = hit;
  Ref<GameObject> press = p.pointerPress;
  if (press) Execute<IPointerUpHandler>(press.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(p); });
  GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(hit.gameObject.get());
  // Press and release must lead to the same object, not the same graphic: pressing a button's
  // label and releasing on its icon still clicks if both lead up to the button. If a child's down
  // handler took the press, the button above it gets no click.
  if (!cancelled && press && press.get() == clickHandler && p.eligibleForClick) {
    Execute<IPointerClickHandler>(clickHandler, [&](IPointerClickHandler& h) { h.OnPointerClick(p); });
  } else if (p.pointerDrag && p.dragging) {
    // Cleared first, so a cancelled drag, or one that FirstDragger turns down, does not report the
    // target of an earlier drop.
    lastDrop_.reset();
    // A source being destroyed this frame (its handlers no longer run) delivers no drop either.
    if (!cancelled && !p.pointerDrag->destroyRequested() && FirstDragger(p))
      lastDrop_ = ExecuteHierarchy<IDropHandler>(hit.gameObject.get(), [&](IDropHandler& h) { h.OnDrop(p); });
    // Both parts count: a handler may receive the drop and yet leave dropAccepted unset, which is
    // a refusal.
    lastDropAccepted_ = lastDrop_ && p.dropAccepted;
  }
  // The press state is cleared before OnEndDrag, whereas pointerDrag and dragging are cleared
  // after it, so end handlers still see what was dragged.
  p.eligibleForClick = false;
  p.lastPress = press;
  p.pointerPress.reset();
  p.rawPointerPress.reset();
  p.pressed = false;
  if (p.pointerDrag && p.dragging)
    Execute<IEndDragHandler>(p.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(p); });
  p.pointerDrag.reset();
  p.dragging = false;
  dragBegan_.erase(p.pointerId);
  // Only the mouse goes on hovering after a release; Dispatch ends the hover of touches itself.
  if (p.pointerId < 0 && !cancelled) UpdateHover(p, hit.gameObject.get());
}

bool EventSystem::FirstDragger(const PointerEventData& p) const {
  const auto mine = dragBegan_.find(p.pointerId);
  // A pointer without a start number has nothing to be compared with and counts as first.
  if (mine == dragBegan_.end()) return true;
  for (const auto& [id, other] : pointers_) {
    if (id == p.pointerId || !other.dragging || other.pointerDrag != p.pointerDrag) continue;
    const auto began = dragBegan_.find(id);
    // If touch 0 began dragging an object as number 5 and touch 1 as number 6, touch 1 delivers no
    // drop while touch 0 is still dragging that object.
    if (began != dragBegan_.end() && began->second < mine->second) return false;
  }
  return true;
}

void EventSystem::UpdateHover(PointerEventData& p, GameObject* target) {
  using namespace ExecuteEvents;
  // The chain runs from the target up to its root. Objects in both the old and new chain get no
  // call: going from Panel/A to Panel/B sends an exit to A and an enter to B, and nothing to
  // Panel.
  std::vector<Ref<GameObject>> chain;
  for (Transform* t = target ? &target->transform() : nullptr; t; t = t->parent())
    chain.emplace_back(&t->gameObject());
  const std::vector<Ref<GameObject>> old = p.hovered;
  // Stored before any handler runs, so that handlers see the new hover state; the exit calls work
  // from the copy in old.
  p.hovered = chain;
  p.pointerEnter = target;
  for (const Ref<GameObject>& o : old)
    if (o && !Contains(chain, o.get()))
      Execute<IPointerExitHandler>(o.get(), [&](IPointerExitHandler& h) { h.OnPointerExit(p); });
  // Enter calls go from the root down, the reverse of the exit calls, so a parent is entered
  // before its child.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (*it && !Contains(old, it->get()))
      Execute<IPointerEnterHandler>(it->get(), [&](IPointerEnterHandler& h) { h.OnPointerEnter(p); });
}

// ---------------------------------------------------------------- raycasts

RaycastResult EventSystem::RaycastTop(Vector2 pos) {
  // drawCanvases_ is sorted from bottom to top and each graphics list is in draw order, so walking
  // both backwards makes the first hit the top-most one. No layout is run here: the result is as
  // current as the last UpdateLayout.
  for (auto it = drawCanvases_.rbegin(); it != drawCanvases_.rend(); ++it) {
    Canvas* c = it->get();
    if (!c) continue;
    const auto& gs = c->graphics_;
    for (size_t j = gs.size(); j-- > 0;) {
      Graphic* g = gs[j].get();
      if (g && g->Raycast(pos)) return {&g->gameObject(), g, c->renderOrder(), g->drawIndex(), pos};
    }
  }
  return {};
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 pos) {
  // Unlike RaycastTop, this brings the layout up to date itself, so it can be called outside
  // ProcessInput. Hits come out top-most first.
  UpdateLayout();
  std::vector<RaycastResult> out;
  for (auto it = drawCanvases_.rbegin(); it != drawCanvases_.rend(); ++it) {
    Canvas* c = it->get();
    if (!c) continue;
    const auto& gs = c->graphics_;
    for (size_t j = gs.size(); j-- > 0;) {
      Graphic* g = gs[j].get();
      if (g && g->Raycast(pos)) out.push_back({&g->gameObject(), g, c->renderOrder(), g->drawIndex(), pos});
    }
  }
  return out;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.pointerEnter;
}

const PointerEventData* EventSystem::pointer(int pointerId) const {
  auto it = pointers_.find(pointerId);
  // The address points into pointers_, and a touch's entry is erased on release, so callers should
  // not hold on to it across ProcessInput.
  return it == pointers_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- selection

void EventSystem::SetSelectedGameObject(GameObject* go) {
  // A select or deselect handler that selects something else would nest one change inside another,
  // so such a request is logged and dropped.
  if (selecting_) {
    Log::Warning("Cannot select '{0}' while a selection change is running", go ? go->name() : "nothing");
    return;
  }
  if (go == selected_.get()) return;
  World::Scope scope(world_);
  selecting_ = true;
  BaseEventData e;
  Reset(e);
  Ref<GameObject> old = selected_;
  if (old) ExecuteEvents::Execute<IDeselectHandler>(old.get(), [&](IDeselectHandler& h) { h.OnDeselect(e); });
  // Changed between the two calls: during OnDeselect the old object still counts as selected,
  // during OnSelect the new one does.
  selected_ = go;
  if (go) ExecuteEvents::Execute<ISelectHandler>(go, [&](ISelectHandler& h) { h.OnSelect(e); });
  selecting_ = false;
}

// ---------------------------------------------------------------- layout

void EventSystem::UpdateLayout() {
  World::Scope scope(world_);
  // Numbers this call; stamp_ and seen_ on each canvas are compared with or set from it.
  ++passes_;
  drawCanvases_.clear();
  canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(), [](const Ref<Canvas>& c) { return !c; }),
                  canvases_.end());
  const std::vector<Ref<Canvas>> roots = canvases_;  // widgets may enable canvases while laid out
  for (const Ref<Canvas>& r : roots) {
    Canvas* c = r.get();
    if (!c || !c->isActiveAndEnabled() || c->gameObject().destroyRequested() || !c->isRootCanvas()) continue;
    // A canvas on a plain Transform has no rectangle to lay out, so it adds nothing to
    // drawCanvases_.
    if (!c->rectTransform()) continue;
    c->scale_ = c->ComputeScale(screenSize_);
    // The layout works in canvas units: a 3840x2160 screen at scale 2 is a canvas of 1920x1080.
    c->size_ = {screenSize_.x / c->scale_, screenSize_.y / c->scale_};
    // A canvas is laid out again only when an input changed, or when its last layout moved some
    // of its own inputs (groups placing children, fitters, scroll views): a pass that changed
    // nothing is a fixed point and repeating it would give the same rectangles.
    const uint64_t before = LayoutPass::Signature(*c, true) ^ settingsVersion_;
    if (!c->settled_ || before != c->signature_ || c->stamp_ < 0) {
      c->drawList_.clear();
      LayoutPass(*this, passes_).Run(*c, c->drawList_);
      ++fullPasses_;
      const uint64_t after = LayoutPass::Signature(*c, false) ^ settingsVersion_;
      // If a group resized a child during the pass, the two hashes differ and the next call lays
      // the canvas out again, until a pass leaves its inputs alone. The later hash is the one
      // stored, as that is the state the next call starts from.
      c->settled_ = after == before;
      c->signature_ = after;
      c->stamp_ = passes_;
    }
    c->seen_ = passes_;
    // The list is reused when the layout was skipped. Dead canvases are left out here because the
    // sort below dereferences its entries.
    for (const Ref<Canvas>& d : c->drawList_)
      if (d) drawCanvases_.push_back(d);
  }
  // The sort has to be stable: canvases of equal order keep the sequence in which they were added,
  // which decides who is on top.
  std::stable_sort(drawCanvases_.begin(), drawCanvases_.end(), [](const Ref<Canvas>& a, const Ref<Canvas>& b) {
    return a->renderOrder() < b->renderOrder();
  });
}

// ---------------------------------------------------------------- front-end hooks

void EventSystem::SetTextMetrics(TextMetrics metrics) {
  // The version is mixed into every canvas signature, so new metrics force a fresh layout even
  // though no object in the tree changed.
  ++settingsVersion_;
  if (!metrics.width) metrics.width = TextMetrics::Default().width;
  // Written as a negation so that a NaN height also falls back to the default.
  if (!(metrics.lineHeight > 0)) metrics.lineHeight = TextMetrics::Default().lineHeight;
  metrics_ = std::move(metrics);
}

void EventSystem::SetSpriteResolver(SpriteResolver resolver) {
  ++settingsVersion_;
  spriteResolver_ = std::move(resolver);
  // Cached sizes and misses came from the previous resolver and may not hold for the new one.
  sprites_.clear();
}

bool EventSystem::ResolveSprite(const std::string& path, Vector2& pixelSize, const GameObject& user) {
  auto it = sprites_.find(path);
  // Misses are cached too, so a missing sprite is searched for and logged once, naming its first
  // user, until SetSpriteResolver empties the cache.
  if (it == sprites_.end()) {
    SpriteInfo info;
    info.found = spriteResolver_ ? spriteResolver_(path, info.size)
                                 : DefaultResolve(world_.assetRoot(), path, info.size);
    if (!info.found) Log::Warning("Sprite \"{0}\" of '{1}' not found; drawn as a plain quad", path, ObjectPath(user));
    it = sprites_.emplace(path, info).first;
  }
  pixelSize = it->second.size;
  return it->second.found;
}

// ---------------------------------------------------------------- registration

void EventSystem::AddCanvas(Canvas& canvas) {
  if (Contains(canvases_, &canvas)) return;
  ++settingsVersion_;  // roots and nesting may change: every canvas is laid out afresh
  canvas.registration_ = nextRegistration_++;
  canvases_.emplace_back(&canvas);
}

void EventSystem::RemoveCanvas(Canvas& canvas) {
  canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(),
                                 [&](const Ref<Canvas>& c) { return !c || c.get() == &canvas; }),
                  canvases_.end());
  // Also taken out of the current draw list, so hit tests before the next layout no longer reach
  // it.
  drawCanvases_.erase(std::remove_if(drawCanvases_.begin(), drawCanvases_.end(),
                                     [&](const Ref<Canvas>& c) { return !c || c.get() == &canvas; }),
                      drawCanvases_.end());
  canvas.graphics_.clear();
  canvas.drawList_.clear();
  // A negative stamp forces a full layout when the canvas comes back, since its lists were just
  // emptied. The version bump below does the same for the others, whose nesting may have changed.
  canvas.stamp_ = -1;
  ++settingsVersion_;
}

void EventSystem::AddSelectable(Selectable& s) {
  if (!Contains(selectables_, &s)) selectables_.emplace_back(&s);
}

void EventSystem::RemoveSelectable(Selectable& s) {
  selectables_.erase(std::remove_if(selectables_.begin(), selectables_.end(),
                                    [&](const Ref<Selectable>& r) { return !r || r.get() == &s; }),
                     selectables_.end());
}

// Returns a copy holding only live entries, so the list stays as it is if a selectable is added or
// removed while a caller loops over it.
std::vector<Selectable*> EventSystem::selectables() const {
  std::vector<Selectable*> out;
  for (const Ref<Selectable>& r : selectables_)
    if (Selectable* s = r.get()) out.push_back(s);
  return out;
}

}  // namespace zeph
