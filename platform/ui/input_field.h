// InputField: a one-line (or multi-line) text entry. It takes typed text and editing keys
// while selected (pressed, or chosen by navigation), shows its text in textComponent (or
// asterisks for passwords) and its placeholder while empty.
#pragma once

#include <string>

#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace zeph {

enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Password };
enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };

class InputField : public Selectable,
                   public IPointerClickHandler,
                   public ISubmitHandler,
                   public ITextInputHandler {
 public:
  std::string text;
  // Most characters kept (0: no limit); longer text is cut when set or typed.
  int characterLimit = 0;
  ContentType contentType = ContentType::Standard;
  LineType lineType = LineType::SingleLine;
  bool readOnly = false;
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  Event<const std::string&> onValueChanged;
  // On Submit (the Return key or a gamepad's submit) and when selection leaves the field.
  Event<const std::string&> onEndEdit;
  // On Submit only.
  Event<const std::string&> onSubmit;

  // Applies the content type and limit, then notifies when the text changed.
  void SetText(std::string value);
  void SetTextWithoutNotify(std::string value);
  bool isFocused() const;
  void ActivateInputField() { Select(); }
  void DeactivateInputField();
  // What textComponent shows.
  std::string displayText() const;
  // The caret, shown while the field is focused and editable: a bar after the last character of
  // the shown text, one line high, in the text's canvas units (origin bottom-left). The renderer
  // draws it; false when there is nothing to draw.
  bool CaretRect(Rect& out) const;

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnTextInput(TextInputEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void UpdateVisuals() override;

 private:
  std::string Filter(std::string_view input, const std::string& current) const;
  void Append(std::string_view typed);
  bool editing_ = false;
  std::string shown_;
  bool shownValid_ = false;
};

}  // namespace zeph
