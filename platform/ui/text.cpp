/*
 * Parses a label's markup into styled runs and breaks the text into lines for layout. Two caches
 * are chained: runs() compares the public fields with the values it last parsed and, when they
 * differ, parses again and marks the lines stale; Measure() then rebuilds the lines for a given
 * width. Lines(), preferredWidth() and preferredHeight() call Measure() with the rect's current
 * width, and CalculateLayoutInput() stores the preferred sizes. The UTF-8 helpers at the top let
 * the code count and cut by character instead of by byte.
 */
#include "platform/ui/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/engine/world.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_enums.h"

namespace zeph {

ZEPH_REFLECT(Text, Graphic, text, font, fontSize, fontStyle, lineSpacing, richText, alignment, wrap)

// ---------------------------------------------------------------- UTF-8

namespace {
// Length of the character starting at s[i] (1 for an invalid or cut-off sequence).
size_t CharLength(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so 3 bytes. A stray
  // continuation byte such as 0x82 matches no pattern and counts as 1.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}
}  // namespace

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) ++n;
  return n;
}

bool Utf8PopBack(std::string& s) {
  if (s.empty()) return false;
  // Step back over continuation bytes, then check the lead byte really owns them.
  size_t i = s.size() - 1;
  size_t back = 0;
  // Three steps back are enough, as a character has at most 4 bytes. For "a" plus E2 82 AC, i
  // stops at E2 and CharLength is 3, equal to the bytes left, so all three go. For "a" plus a lone
  // 0x80, i reaches 'a', whose length 1 is not 2, so just the stray byte is popped.
  while (i > 0 && back < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (CharLength(s, i) == s.size() - i)
    s.resize(i);
  else
    s.pop_back();
  return true;
}

void Utf8Truncate(std::string& s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    i += CharLength(s, i);
    ++count;
  }
  // CharLength never reaches past the end, so i is a character boundary within s; n = 0 empties
  // the string.
  if (i < s.size()) s.resize(i);
}

// ---------------------------------------------------------------- rich text

std::string EscapeMarkup(std::string_view text) {
  if (text.find('<') == std::string_view::npos) return std::string(text);
  // Inside <noparse> nothing is a tag; a typed "</noparse>" ends the region, stands as text
  // outside it (it closes no open tag), and the region starts again.
  constexpr std::string_view kEnd = "</noparse>";
  std::string body;
  for (size_t at = 0;;) {
    const size_t hit = text.find(kEnd, at);
    body.append(text.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at));
    if (hit == std::string_view::npos) break;
    // "a</noparse>b" turns into "<noparse>a</noparse></noparse><noparse>b</noparse>". The first
    // closing tag ends the region, ApplyTag rejects the second so it is shown, and "b" is
    // protected again.
    body.append("</noparse></noparse><noparse>");
    at = hit + kEnd.size();
  }
  return "<noparse>" + body + "</noparse>";
}

bool RichTextColor(std::string_view name, Color& out) {
  struct Named {
    const char* name;
    const char* hex;
  };
  // Names here must be lower-case: the lookup lowers the requested name, not the table's.
  static const Named kNames[] = {
      {"aqua", "#00FFFF"},    {"black", "#000000"},     {"blue", "#0000FF"},   {"brown", "#A52A2A"},
      {"cyan", "#00FFFF"},    {"darkblue", "#0000A0"},  {"fuchsia", "#FF00FF"}, {"green", "#008000"},
      {"grey", "#808080"},    {"lightblue", "#ADD8E6"}, {"lime", "#00FF00"},   {"magenta", "#FF00FF"},
      {"maroon", "#800000"},  {"navy", "#000080"},      {"olive", "#808000"},  {"orange", "#FFA500"},
      {"purple", "#800080"},  {"red", "#FF0000"},       {"silver", "#C0C0C0"}, {"teal", "#008080"},
      {"white", "#FFFFFF"},   {"yellow", "#FFFF00"},
  };
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Named& n : kNames)
    if (lower == n.name) return Color::FromHtml(n.hex, out);
  return false;
}

namespace {

enum class TagKind { Color, Bold, Italic, Size };

struct Style {
  Color color;
  bool bold = false;
  bool italic = false;
  float size = 0;
};

// Holds the whole style from before the tag, so closing it restores everything at once. This works
// because tags close strictly innermost first.
struct OpenTag {
  TagKind kind;
  Style before;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower on a negative char, as UTF-8 bytes can be, is undefined.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Unquote(std::string_view v) {
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Applies the tag body (between '<' and '>') to style; false when it is not a tag we know.
bool ApplyTag(std::string_view body, Style& style, std::vector<OpenTag>& open) {
  if (body.empty()) return false;
  if (body.front() == '/') {
    const std::string name = Lower(body.substr(1));
    TagKind kind;
    if (name == "color") kind = TagKind::Color;
    else if (name == "b") kind = TagKind::Bold;
    else if (name == "i") kind = TagKind::Italic;
    else if (name == "size") kind = TagKind::Size;
    else return false;
    // In "<b><i>x</b>" the italic tag is on top, so "</b>" is refused and the caller shows it as
    // text.
    if (open.empty() || open.back().kind != kind) return false;
    style = open.back().before;
    open.pop_back();
    return true;
  }
  const std::string lower = Lower(body);
  if (lower == "b" || lower == "i") {
    // The style is saved before the flag changes, so closing a <b> nested in bold text leaves it
    // bold.
    open.push_back({lower == "b" ? TagKind::Bold : TagKind::Italic, style});
    (lower == "b" ? style.bold : style.italic) = true;
    return true;
  }
  const size_t eq = body.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string key = Lower(body.substr(0, eq));
  const std::string_view value = Unquote(body.substr(eq + 1));
  if (key == "color") {
    Color c;
    const bool ok = (!value.empty() && value.front() == '#') ? Color::FromHtml(std::string(value).c_str(), c)
                                                             : RichTextColor(value, c);
    if (!ok) return false;
    open.push_back({TagKind::Color, style});
    // Nested colours compound: under an opaque label, alpha 0.5 inside alpha 0.5 ends up at 0.25.
    c.a *= style.color.a;  // the label's own alpha still fades tagged text
    style.color = c;
    return true;
  }
  if (key == "size") {
    std::string v(value);
    char* end = nullptr;
    const float s = std::strtof(v.c_str(), &end);
    // The number must use up the whole value, so "12px" is refused. The isfinite test also catches
    // NaN, which s <= 0 would let through.
    if (v.empty() || !end || *end != '\0' || !std::isfinite(s) || s <= 0) return false;
    open.push_back({TagKind::Size, style});
    style.size = s;
    return true;
  }
  return false;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, float baseSize,
                                   bool baseBold, bool baseItalic) {
  // Tags longer than this are not tags; bounds the look-ahead so the parse stays linear.
  constexpr size_t kMaxTag = 64;
  std::vector<TextRun> runs;
  Style style{baseColor, baseBold, baseItalic, baseSize};
  std::vector<OpenTag> open;
  std::string cur;
  // Closes the pending text under the current style, so it must run before the style changes. In
  // "a<b></b>c" the empty bold part adds no run and "c" joins "a" in a single run "ac".
  auto flush = [&] {
    if (cur.empty()) return;
    if (!runs.empty()) {
      TextRun& last = runs.back();
      if (last.color == style.color && last.bold == style.bold && last.italic == style.italic &&
          last.size == style.size) {
        last.text += cur;
        cur.clear();
        return;
      }
    }
    runs.push_back({std::move(cur), style.color, style.bold, style.italic, style.size});
    cur.clear();
  };
  size_t i = 0;
  constexpr std::string_view kNoParse = "<noparse>", kNoParseEnd = "</noparse>";
  while (i < text.size()) {
    // Tested before the general tag scan and with exact case, unlike the other tags; ApplyTag does
    // not know the name, so "<NOPARSE>" appears as text.
    if (text.substr(i, kNoParse.size()) == kNoParse) {
      // Shown as it is, up to the closing tag (or the end).
      const size_t from = i + kNoParse.size();
      const size_t end = text.find(kNoParseEnd, from);
      cur += text.substr(from, (end == std::string_view::npos ? text.size() : end) - from);
      i = end == std::string_view::npos ? text.size() : end + kNoParseEnd.size();
      continue;
    }
    if (text[i] == '<') {
      // The '>' must come within 64 bytes after the '<', so a tag body has at most 63. Another '<'
      // stops the search too, which lets a real tag after a loose '<' be found.
      const size_t limit = std::min(text.size(), i + 1 + kMaxTag);
      size_t j = i + 1;
      while (j < limit && text[j] != '>' && text[j] != '<') ++j;
      if (j < limit && text[j] == '>') {
        // ApplyTag works on copies so that flush() still sees the style the pending text belongs
        // to.
        Style next = style;
        std::vector<OpenTag> nextOpen = open;
        if (ApplyTag(text.substr(i + 1, j - i - 1), next, nextOpen)) {
          flush();
          style = next;
          open.swap(nextOpen);
          i = j + 1;
          continue;
        }
      }
    }
    // After a refused tag just the '<' is taken as text, and scanning goes on from the next byte.
    cur += text[i];
    ++i;
  }
  flush();
  return runs;
}

// ---------------------------------------------------------------- metrics

TextMetrics TextMetrics::Default() {
  TextMetrics m;
  m.width = [](std::string_view s, float size, bool bold) {
    // Counts characters, not bytes: four characters at size 20 are 40 units wide, or 44 in bold.
    return static_cast<float>(Utf8Length(s)) * size * (bold ? 0.55f : 0.5f);
  };
  return m;
}

// ---------------------------------------------------------------- Text

Text::Text() = default;

const TextMetrics& Text::metrics() const {
  if (const EventSystem* es = world().findCtx<EventSystem>()) return es->textMetrics();
  static const TextMetrics fallback = TextMetrics::Default();
  return fallback;
}

const std::vector<TextRun>& Text::runs() const {
  // An unusable size becomes 0. A NaN kept here would never equal runsSize_, and the cache would
  // miss on every call.
  const float size = std::isfinite(fontSize) && fontSize > 0 ? fontSize : 0.0f;
  if (runsValid_ && runsText_ == text && runsColor_ == color && runsSize_ == size &&
      runsStyle_ == fontStyle && runsRich_ == richText)
    return runs_;
  const bool bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldAndItalic;
  const bool italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldAndItalic;
  if (richText) {
    runs_ = ParseRichText(text, color, size, bold, italic);
  } else {
    runs_.clear();
    // Without richText the markup stays in the text as one run; empty text gives no runs, as in
    // the parser.
    if (!text.empty()) runs_.push_back({text, color, bold, italic, size});
  }
  runsText_ = text;
  runsColor_ = color;
  runsSize_ = size;
  runsStyle_ = fontStyle;
  runsRich_ = richText;
  runsValid_ = true;
  // The lines were cut from the previous runs, so they have to be measured again.
  linesValid_ = false;
  return runs_;
}

std::string Text::plainText() const {
  std::string out;
  for (const TextRun& r : runs()) out += r.text;
  return out;
}

void Text::Measure(float width) const {
  // Must come first: it may clear linesValid_, and it sets the runsSize_ used below.
  runs();
  // Zero means no wrapping, and a NaN width would never match the cached one.
  if (!std::isfinite(width)) width = 0;
  if (linesValid_ && linesWidth_ == width && linesWrap_ == wrap) return;
  const TextMetrics& m = metrics();
  const float size = runsSize_;
  const bool bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldAndItalic;
  auto measure = [&](std::string_view s) -> float {
    const float w = m.width ? m.width(s, size, bold) : 0.0f;
    return std::isfinite(w) && w > 0 ? w : 0.0f;
  };
  const std::string plain = plainText();
  lines_.clear();
  linesUnwrappedWidth_ = 0;
  const float space = measure(" ");
  size_t start = 0;
  // The <= gives a last empty line after a trailing newline: "a\n" makes "a" and "". Empty text
  // makes one empty line.
  while (start <= plain.size()) {
    size_t nl = plain.find('\n', start);
    if (nl == std::string::npos) nl = plain.size();
    const std::string_view para(plain.data() + start, nl - start);
    // Taken before wrapping, so the preferred width does not depend on the width the rect has now.
    linesUnwrappedWidth_ = std::max(linesUnwrappedWidth_, measure(para));
    if (!wrap || width <= 0) {
      lines_.emplace_back(para);
    } else {
      // Greedy word wrap with additive widths; a word wider than the line breaks by character.
      std::string line;
      float lineW = 0;
      size_t i = 0;
      // With the default metrics at size 10 a character is 5 wide. In a width of 40, "aaa bb cccc"
      // reaches 15, then 15 + 5 + 10 = 30; adding "cccc" would make 55, so it starts the second
      // line.
      while (i < para.size()) {
        size_t sp = para.find(' ', i);
        if (sp == std::string_view::npos) sp = para.size();
        const std::string_view word = para.substr(i, sp - i);
        const float wordW = measure(word);
        if (line.empty() && wordW <= width) {
          line = word;
          lineW = wordW;
        } else if (!line.empty() && lineW + space + wordW <= width) {
          line += ' ';
          line += word;
          lineW += space + wordW;
        } else if (wordW <= width) {
          lines_.push_back(std::move(line));
          line = word;
          lineW = wordW;
        } else {
          if (!line.empty()) {
            lines_.push_back(std::move(line));
            line.clear();
            lineW = 0;
          }
          // Continuation bytes stay with their lead byte, so no valid character is split. The rest
          // of the word stays open for the next one: at 5 per character and width 20, "abcdef g"
          // gives "abcd" and "ef g".
          for (size_t k = 0; k < word.size();) {
            size_t n = 1;
            while (k + n < word.size() && (static_cast<unsigned char>(word[k + n]) & 0xC0) == 0x80) ++n;
            const std::string_view ch = word.substr(k, n);
            const float cw = measure(ch);
            // A character wider than the whole line is still placed, on a line of its own, without
            // an empty line before it.
            if (!line.empty() && lineW + cw > width) {
              lines_.push_back(std::move(line));
              line.clear();
              lineW = 0;
            }
            line += ch;
            lineW += cw;
            k += n;
          }
        }
        i = sp + 1;
      }
      // Pushed even when empty, so a blank paragraph keeps its line.
      lines_.push_back(std::move(line));
    }
    start = nl + 1;
  }
  linesWidth_ = width;
  linesWrap_ = wrap;
  linesValid_ = true;
}

std::vector<std::string> Text::Lines() const {
  const RectTransform* rt = rectTransform();
  Measure(rt ? rt->rect().width : 0);
  return lines_;
}

float Text::preferredWidth() const {
  const RectTransform* rt = rectTransform();
  Measure(rt ? rt->rect().width : 0);
  return linesUnwrappedWidth_;
}

float Text::preferredHeight() const {
  const RectTransform* rt = rectTransform();
  Measure(rt ? rt->rect().width : 0);
  // Measure() leaves one empty line for empty text, which would otherwise count as a line's
  // height.
  if (text.empty()) return 0;
  const float spacing = std::isfinite(lineSpacing) ? std::max(0.0f, lineSpacing) : 1.0f;
  // Three lines at size 20 with line height 1.17 and spacing 1 give 70.2.
  return static_cast<float>(lines_.size()) * runsSize_ * metrics().lineHeight * spacing;
}

// The height depends on the rect's width at the time of the call, so axis 1 needs the width to be
// settled first.
void Text::CalculateLayoutInput(int axis) {
  if (axis == 0)
    prefWidth_ = preferredWidth();
  else
    prefHeight_ = preferredHeight();
}

}  // namespace zeph
