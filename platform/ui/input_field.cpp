/*
 * Turns typed characters, keys and code-set strings into the field's text and mirrors that text on
 * screen. OnTextInput sends typing through Append, while code goes through SetText; both paths run
 * Filter and then cut to characterLimit. Selection brackets an edit: OnSelect raises editing_, and
 * OnDeselect or OnSubmit lowers it and reports the end. UpdateVisuals and CaretRect both work from
 * displayText, so the caret is measured on what is shown, asterisks included.
 */
#include "platform/ui/input_field.h"

#include <algorithm>

#include "platform/engine/event_codec.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(InputField, Selectable, text, characterLimit, contentType, lineType, readOnly,
             textComponent, placeholder, onValueChanged, onEndEdit, onSubmit)

namespace {
// Byte length of the UTF-8 character at i, read from its lead byte: 0xC3 gives 2, 0xE2 gives 3. A
// stray continuation byte, or a sequence cut off by the end of s, counts as 1, so callers always
// advance and never read past the end.
size_t CharLen(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return i + n > s.size() ? 1 : n;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// Returns the part of input that may follow current. Refused characters are dropped one by one
// rather than failing the whole input: "1a2" becomes "12" in an integer field.
std::string InputField::Filter(std::string_view input, const std::string& current) const {
  std::string out;
  bool hasMinus = !current.empty() && current.front() == '-';
  bool hasPoint = current.find('.') != std::string::npos;
  // Counts bytes, which is enough here because it is only compared with 0 to see whether a minus
  // would come first.
  size_t length = current.size();
  for (size_t i = 0; i < input.size();) {
    const size_t n = CharLen(input, i);
    const std::string_view ch = input.substr(i, n);
    i += n;
    const char c = ch[0];
    bool ok;
    // The unsigned cast keeps stray bytes of 0x80 and above out of the control range where char is
    // signed. Control characters are settled before the content type, so a newline passes in any
    // content type once lineType is MultiLineNewline.
    if (n == 1 && static_cast<unsigned char>(c) < 0x20) {
      ok = c == '\n' && lineType == LineType::MultiLineNewline;
    } else if (n == 1 && c == 0x7F) {
      ok = false;
    } else {
      switch (contentType) {
        case ContentType::IntegerNumber:
          ok = n == 1 && (IsDigit(c) || (c == '-' && length == 0 && !hasMinus));
          break;
        case ContentType::DecimalNumber:
          ok = n == 1 && (IsDigit(c) || (c == '-' && length == 0 && !hasMinus) || (c == '.' && !hasPoint));
          break;
        case ContentType::Alphanumeric:
          ok = n == 1 && IsAsciiAlnum(c);
          break;
        default:
          ok = true;
      }
    }
    if (!ok) continue;
    // The flags also cover characters accepted earlier in this same call, so pasting "1.2.3" into
    // an empty decimal field leaves "1.23".
    if (c == '-') hasMinus = true;
    if (c == '.') hasPoint = true;
    out += ch;
    length += n;
  }
  return out;
}

void InputField::SetTextWithoutNotify(std::string value) {
  // Filtering against an empty string treats value as the whole new text, so a leading minus is
  // allowed whatever the field held before.
  std::string v = Filter(value, "");
  if (characterLimit > 0) Utf8Truncate(v, static_cast<size_t>(characterLimit));
  text = std::move(v);
}

void InputField::SetText(std::string value) {
  // The comparison is made after filtering and cutting, so setting "12a" on an integer field that
  // already holds "12" notifies nobody.
  const std::string before = text;
  SetTextWithoutNotify(std::move(value));
  if (text != before) onValueChanged.Invoke(text);
}

void InputField::Append(std::string_view typed) {
  if (readOnly) return;
  std::string accepted = Filter(typed, text);
  if (characterLimit > 0) {
    const size_t have = Utf8Length(text);
    const size_t limit = static_cast<size_t>(characterLimit);
    // This test must come before the subtraction below, which is unsigned and would wrap if text
    // were already longer than the limit. With a limit of 5 and 3 characters present, typing
    // "abcd" adds "ab".
    if (have >= limit) return;
    Utf8Truncate(accepted, limit - have);
  }
  if (accepted.empty()) return;
  text += accepted;
  onValueChanged.Invoke(text);
}

bool InputField::isFocused() const { return IsSelected(); }

void InputField::DeactivateInputField() {
  if (!IsSelected()) return;
  if (EventSystem* es = world().findCtx<EventSystem>()) es->SetSelectedGameObject(nullptr);
}

std::string InputField::displayText() const {
  if (contentType == ContentType::Password) return std::string(Utf8Length(text), '*');
  return text;
}

// Estimates the caret from the width of the whole shown string and the text's alignment. It needs
// a rect from the last layout pass; out is left untouched when the result is false.
bool InputField::CaretRect(Rect& out) const {
  const Text* t = textComponent.get();
  if (!isFocused() || readOnly || !t || !t->isActiveAndEnabled()) return false;
  const RectTransform* rt = t->rectTransform();
  if (!rt || !rt->laidOutByLastPass()) return false;
  const Rect r = rt->canvasRect();
  const TextMetrics& m = t->metrics();
  const bool bold = t->fontStyle == FontStyle::Bold || t->fontStyle == FontStyle::BoldAndItalic;
  const std::string shown = displayText();
  // Without a width function each character counts as half the font size: 4 characters at size 20
  // give 40.
  const float width = m.width ? m.width(shown, t->fontSize, bold) : 0.5f * t->fontSize * Utf8Length(shown);
  const float height = t->fontSize * m.lineHeight;
  const int anchor = static_cast<int>(t->alignment);
  // An alignment index of 5 gives column 2 and row 1, the right edge at middle height.
  const int column = anchor % 3, row = anchor / 3;  // 0 left/upper … 2 right/lower
  // Text grows right from the left edge, both ways from the centre, or left from the right edge,
  // so its end lies a full width, half a width or nothing away from that reference.
  float x = column == 0 ? r.x + width : column == 1 ? r.center().x + width / 2 : r.x + r.width;
  x = std::min(x, r.x + r.width);
  const float y = row == 0 ? r.y + r.height - height : row == 1 ? r.center().y - height / 2 : r.y;
  const float bar = std::max(4.0f, t->fontSize * 0.12f);
  out = Rect{x, y, bar, height};
  return true;
}

void InputField::OnPointerClick(PointerEventData&) {
  if (IsInteractable()) Select();
}

void InputField::OnSelect(BaseEventData& e) {
  Selectable::OnSelect(e);
  editing_ = true;
}

void InputField::OnDeselect(BaseEventData& e) {
  Selectable::OnDeselect(e);
  // A submit has already reported the end of the edit and lowered editing_, so losing the
  // selection afterwards does not report it twice.
  if (!editing_) return;
  editing_ = false;
  const std::string t = text;  // listeners may change it
  onEndEdit.Invoke(t);
}

void InputField::OnSubmit(BaseEventData&) {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  // Both events get this copy, so a submit listener that clears the field does not change what
  // onEndEdit receives.
  const std::string t = text;
  editing_ = false;
  Ref<InputField> self(this);  // a submit listener may destroy the field
  onSubmit.Invoke(t);
  if (self) onEndEdit.Invoke(t);
}

void InputField::OnTextInput(TextInputEventData& e) {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  if (!e.isKey) return Append(e.text);
  switch (e.key) {
    case UiKey::Backspace:
      // Notifies only when a character was actually removed; Backspace in an empty field is
      // silent.
      if (!readOnly && Utf8PopBack(text)) onValueChanged.Invoke(text);
      break;
    case UiKey::Return:
      if (lineType == LineType::MultiLineNewline) {
        Append("\n");
      } else {
        // Return takes the same path as a submit event from elsewhere, so both fire the same
        // events in the same order. readOnly does not block it.
        BaseEventData b;
        b.eventSystem = e.eventSystem;
        OnSubmit(b);
      }
      break;
    default:
      break;  // the caret always sits at the end
  }
}

void InputField::UpdateVisuals() {
  Selectable::UpdateVisuals();
  if (Text* t = textComponent.get()) {
    t->richText = false;  // typed markup shows as typed
    std::string shown = displayText();
    // Assigns only on a difference, so an unchanged field leaves its text component alone.
    if (t->text != shown) t->text = std::move(shown);
  }
  if (Graphic* p = placeholder.get(); p && p->enabled() != text.empty()) p->SetEnabled(text.empty());
}

}  // namespace zeph
