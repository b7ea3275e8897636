// Text: a label. With richText on, the markup the game writes is parsed into coloured runs:
//   <color=red>…</color>  <color=#RRGGBB>  <color=#RRGGBBAA>  (names: aqua black blue brown cyan
//   darkblue fuchsia green grey lightblue lime magenta maroon navy olive orange purple red
//   silver teal white yellow; quotes around the value are allowed)
//   <b>…</b>  <i>…</i>  <size=N>…</size>
//   <noparse>…</noparse>  everything up to the closing tag shown as it is (text a player typed)
// Anything else that looks like a tag — unknown names, bad values, a closing tag that does not
// close the innermost open one — is shown as text. A tag left open runs to the end.
//
// Sizes for layout come from TextMetrics (the renderer installs its font's; the default is a
// fixed advance of half the font size per character).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/ui/graphic.h"

namespace zeph {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

struct TextRun {
  std::string text;  // UTF-8, markup removed; '\n' breaks the line
  Color color;
  bool bold = false;
  bool italic = false;
  float size = 0;    // font size of the run in canvas units
  bool operator==(const TextRun&) const = default;
};

// Parses markup into runs (adjacent runs of the same style merged, empty runs dropped).
// Linear in the length of the text.
std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, float baseSize,
                                   bool baseBold = false, bool baseItalic = false);
// A colour name of the markup ("red", "orange", ...), case-insensitive.
bool RichTextColor(std::string_view name, Color& out);
// Text someone typed, made to show as typed under markup: wrapped in <noparse> when it holds a
// '<' (a "</noparse>" inside stands as text too).
std::string EscapeMarkup(std::string_view text);

// Measures text for layout, in canvas units.
struct TextMetrics {
  // Advance width of a run of text without line breaks.
  std::function<float(std::string_view utf8, float fontSize, bool bold)> width;
  float lineHeight = 1.17f;  // x font size x lineSpacing
  static TextMetrics Default();
};

// ---- UTF-8 helpers (invalid bytes count as one character each) ----
size_t Utf8Length(std::string_view s);
// Removes the last character; false when s is empty.
bool Utf8PopBack(std::string& s);
// Keeps at most n characters.
void Utf8Truncate(std::string& s, size_t n);

class Text : public Graphic, public ILayoutElement {
 public:
  std::string text;
  AssetRef font;  // empty: the renderer's default font
  float fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  bool richText = true;
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Wrap words at the rect's width; off: lines run on past it.
  bool wrap = true;

  Text();

  // Runs of the current text (parsed on demand, cached until text, colour, size or style change).
  const std::vector<TextRun>& runs() const;
  // The text without markup.
  std::string plainText() const;
  // Lines after wrapping at the rect's width (or unwrapped), as the layout measured them.
  std::vector<std::string> Lines() const;
  float preferredWidth() const;   // longest unwrapped line
  float preferredHeight() const;  // all lines at the current width
  // The measures in use: the World's event system's, else the default.
  const TextMetrics& metrics() const;

  void CalculateLayoutInput(int axis) override;
  float minSize(int) const override { return 0; }
  float preferredSize(int axis) const override { return axis == 0 ? prefWidth_ : prefHeight_; }

 private:
  void Measure(float width) const;

  mutable std::vector<TextRun> runs_;
  mutable std::string runsText_;
  mutable Color runsColor_;
  mutable float runsSize_ = -1;
  mutable FontStyle runsStyle_ = FontStyle::Normal;
  mutable bool runsRich_ = true;
  mutable bool runsValid_ = false;

  // Measurement cache: lines for a width.
  mutable std::vector<std::string> lines_;
  mutable float linesWidth_ = -1;
  mutable float linesUnwrappedWidth_ = 0;
  mutable bool linesWrap_ = true;
  mutable bool linesValid_ = false;
  float prefWidth_ = 0;
  float prefHeight_ = 0;
};

}  // namespace zeph
