// Slider (a value between minValue and maxValue shown by a fill and a handle) and Scrollbar
// (a value 0..1 and a handle whose size is the visible fraction).
#pragma once

#include "platform/ui/selectable.h"

namespace zeph {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable,
               public IDragHandler,
               public IInitializePotentialDragHandler {
 public:
  // Stretched along the axis from the start to the value (an Image of type Filled gets its
  // fillAmount set instead).
  Ref<RectTransform> fillRect;
  // Placed at the value.
  Ref<RectTransform> handleRect;
  SliderDirection direction = SliderDirection::LeftToRight;
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  // Written directly it is clamped (and rounded) at the next layout pass without notifying;
  // SetValue notifies.
  float value = 0;
  Event<float> onValueChanged;

  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  // value mapped to 0..1 (0 when min == max).
  float normalizedValue() const;
  void SetNormalizedValue(float n);
  // v clamped to the range (either order of min and max) and rounded for wholeNumbers.
  float ClampValue(float v) const;
  int axis() const;
  bool reversed() const;

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnMove(AxisEventData& e) override;
  void UpdateVisuals() override;

 private:
  void Set(float v, bool notify);
  void ValueFromPointer(const PointerEventData& e);
};

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
 public:
  Ref<RectTransform> handleRect;
  // BottomToTop: value 0 has the handle at the bottom.
  ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
  float value = 0;  // 0..1; written directly, clamped at the next pass without notifying
  float size = 0.2f;  // 0..1, the handle's share of the bar
  int numberOfSteps = 0;  // above 1: value snaps to that many positions
  Event<float> onValueChanged;

  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  void SetSize(float s);
  float clampedValue() const;
  int axis() const;
  bool reversed() const;

  void OnPointerDown(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnMove(AxisEventData& e) override;
  void UpdateVisuals() override;

 private:
  void Set(float v, bool notify);
  float ValueAt(Vector2 screen) const;
  float grabOffset_ = 0;  // pointer offset from the handle centre along the axis, 0..1 units
};

}  // namespace zeph
