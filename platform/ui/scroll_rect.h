// ScrollRect: a viewport showing part of a larger content rect, moved by dragging, the scroll
// wheel, its scrollbars or its normalized position (0 = bottom / left, 1 = top / right).
// The content's own rect is what scrolls (give it a ContentSizeFitter or a layout group to
// grow with its children). The content is kept covering the viewport: content smaller than the
// viewport stays where its pivot puts it.
#pragma once

#include "platform/engine/event.h"
#include "platform/ui/event_data.h"
#include "platform/ui/slider.h"

namespace zeph {

class LayoutPass;

enum class MovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // unset: this object's rect
  bool horizontal = true;
  bool vertical = true;
  // Elastic is kept inside like Clamped (no spring animation).
  MovementType movementType = MovementType::Elastic;
  float scrollSensitivity = 20;  // canvas units per scroll-wheel step
  Ref<Scrollbar> horizontalScrollbar;
  Ref<Scrollbar> verticalScrollbar;
  Event<Vector2> onValueChanged;

  void OnEnable() override;
  void OnDisable() override;

  // From the last layout pass.
  Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
  float horizontalNormalizedPosition() const;
  float verticalNormalizedPosition() const;
  // Moves the content now (rects follow at the next pass).
  void SetHorizontalNormalizedPosition(float v);
  void SetVerticalNormalizedPosition(float v);
  void SetNormalizedPosition(Vector2 v);
  bool dragging() const { return dragging_; }

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

  // Layout pass, after sizes are known: keeps the content inside and syncs the scrollbars.
  void UpdateScroll();

 private:
  friend class LayoutPass;
  RectTransform* View() const;
  float NormalizedOnAxis(int axis) const;
  void SetNormalizedOnAxis(int axis, float v);
  void ClampContent();
  void SyncScrollbar(int axis);
  void Listen(bool on);

  bool dragging_ = false;
  Vector2 dragStartContent_;
  Vector2 dragStartPointer_;
  ListenerId hListener_ = 0, vListener_ = 0;
  Ref<Scrollbar> hListening_, vListening_;
  float lastBarValue_[2] = {-1, -1};  // what this wrote into each scrollbar at the last pass
  Vector2 contentPosAtPass_;           // content anchoredPosition its last computed rect shows
  bool contentPosKnown_ = false;
  Vector2 lastNormalized_{-1, -1};
  bool settingBar_ = false;
};

}  // namespace zeph
