/*
 * Turns kill news into a rising column of fading, coloured lines. KillFeed receives KillFeedLine
 * events and queues their text in the world's KillMessage, and its Display call draws that shared
 * state. Drawing also advances the fades, the scrolling and the queue, so a second call in the
 * same frame would apply the frame time twice.
 */
#include "game/ui/kill_feed.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/common/game_events.h"
#include "platform/engine/world.h"
#include "platform/render/components/display.h"
#include "platform/render/components/immediate_gui.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(KillFeed, Component)

namespace {
// from_chars ignores the locale, so the point is the separator everywhere, but it does not skip
// spaces, hence the loop. Values are clamped: "1.5" reads as 1.
float Number(std::string_view s, float fallback) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  float v = fallback;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? std::clamp(v, 0.0f, 1.0f) : fallback;
}

// "r,g,b" → the colour; a part that cannot be read is 1.
Color SegmentColor(std::string_view rgb, float alpha) {
  // Missing parts keep their 1, so "0.5" alone gives 0.5, 1, 1.
  float c[3] = {1, 1, 1};
  for (int i = 0; i < 3 && !rgb.empty(); ++i) {
    const size_t comma = rgb.find(',');
    c[i] = Number(rgb.substr(0, comma), 1);
    rgb = comma == std::string_view::npos ? std::string_view() : rgb.substr(comma + 1);
  }
  return {c[0], c[1], c[2], alpha};
}
}  // namespace

KillMessage& KillMessage::Of(World& world) { return world.ctx<KillMessage>(); }

// Only waiting entries are compared; a line already on screen can be queued again.
void KillMessage::QueueMessage(const std::string& text) {
  for (const KillMessageEntry& waiting : queue)
    if (waiting.message == text) return;
  KillMessageEntry entry;
  entry.position = EntryPosition();
  entry.message = text;
  queue.push_back(std::move(entry));
}

// With the defaults, 350 mod 45 is 35, so entries start at y 315.
Vector2 KillMessage::EntryPosition() const {
  return {messageStartPosition.x, messageStartPosition.y - std::fmod(messageStartPosition.y, verticalSpacing)};
}

// 35 at a width of 1080; 720 gives 23, the fraction being cut off.
int KillMessage::FontSize(int screenWidth) { return static_cast<int>(screenWidth / 1080.0f * 35); }

void KillMessage::Display(ImmediateGui& gui, float now, float dt, int screenWidth) {
  for (KillMessageEntry& entry : messages) DrawEntry(gui, entry, now, dt, screenWidth);
  messages.erase(std::remove_if(messages.begin(), messages.end(), [](const auto& e) { return !e.visible; }),
                 messages.end());
  if (queue.empty() || !(now - lastTime > spacingTime)) return;
  if (!messages.empty()) {
    // With the defaults the start row is 7, and an entry placed at 315 counts as being in it until
    // its y drops below 271, about 1.1 s at 40 per second.
    KillMessageEntry& newest = messages.front();
    const auto row = [&](float y) { return std::floor(y / verticalSpacing); };
    // The newest entry still in the start row: the column moves up to make room first.
    if (std::floor((newest.position.y + verticalSpacing - 1) / verticalSpacing) == row(messageStartPosition.y)) {
      newest.position.y -= dt * movePerSecond;
      // Only the newest entry is moved by time; the older ones are set one row above their
      // neighbour, so the spacing cannot drift.
      for (size_t i = 1; i < messages.size(); ++i) messages[i].position.y = messages[i - 1].position.y - verticalSpacing;
      return;
    }
  }
  KillMessageEntry entry = std::move(queue.front());
  queue.pop_front();
  // Age counts from appearing on screen, so time spent in the queue does not shorten the display.
  entry.startTime = now;
  lastTime = now;
  messages.insert(messages.begin(), std::move(entry));
}

void KillMessage::DrawEntry(ImmediateGui& gui, KillMessageEntry& entry, float now, float dt, int screenWidth) {
  const Color saved = gui.color;
  gui.color.a *= entry.alpha;
  DrawLine(gui, entry.position, entry.message, screenWidth);
  gui.color = saved;
  // Fading in takes 0.2 s and fading out 4 s. At alpha 0 the entry is marked, and Display erases
  // it in the same pass.
  if (entry.position.y >= fadeY && !(now - entry.startTime > fadeTime)) {
    entry.alpha = std::min(1.0f, entry.alpha + dt * 5);
  } else {
    entry.alpha = std::max(0.0f, entry.alpha - dt * 0.25f);
    if (entry.alpha <= 0) entry.visible = false;
  }
}

void KillMessage::DrawLine(ImmediateGui& gui, Vector2 at, const std::string& line, int screenWidth) {
  const int fontSize = FontSize(screenWidth);
  const Color saved = gui.color;
  if (line.find(';') == std::string::npos) {
    gui.Label(at.x, at.y, 1000, 1000, EscapeMarkup(line), fontSize);
    return;
  }
  // Scales the measured width to the font: size 35 gives 3, and sizes below 10 still give 1 so
  // that segments advance.
  const int widthFactor = std::max(1, fontSize / 10);
  float x = at.x;
  std::string_view rest(line);
  for (;;) {
    const size_t bar = rest.find('|');
    const std::string_view segment = rest.substr(0, bar);
    const size_t semi = segment.find(';');
    // Only the first ";" separates colour from text; later ones are drawn.
    const std::string_view text = semi == std::string_view::npos ? segment : segment.substr(semi + 1);
    // The segment takes its alpha from the saved colour, which already holds the entry's fade.
    gui.color = semi == std::string_view::npos ? saved : SegmentColor(segment.substr(0, semi), saved.a);
    gui.Label(x, at.y, static_cast<float>(screenWidth), 100, EscapeMarkup(text), fontSize);
    x += gui.CalcWidth(text) * static_cast<float>(widthFactor);
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  gui.color = saved;
}

// ---------------------------------------------------------------- KillFeed

void KillFeed::Awake() { world().events().Subscribe<KillFeedLine>(this, &KillFeed::OnLine); }

void KillFeed::OnLine(const KillFeedLine& news) { KillMessage::Of(world()).QueueMessage(news.line); }

void KillFeed::Display(ImmediateGui& gui) {
  KillMessage::Of(world()).Display(gui, world().time().time, world().time().deltaTime,
                                   Screen::Of(world()).width);
}

}  // namespace zeph
