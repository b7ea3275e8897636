// The kill feed: a column of one-line notices in the upper left during online matches, one per
// kill ("Ann splashed Bob" in team colours). KillMessage is the feed's state, one per World
// (KillMessage::Of): entries on screen (newest first) and entries waiting (oldest first). A new
// entry goes on screen at most once per spacingTime, and only after the newest one moved a full
// row up; entries fade in, and fade out when old or above fadeY.
//
// Line format: segments joined by "|", each "r,g,b;text" (decimal 0..1, point separator) giving
// its text's colour; a line without ";" is one plain text. Segment texts are drawn as typed:
// markup in a player's name shows as text.
//
// KillFeed is the component on the heads-up display's object: it queues the KillFeedLine news
// and draws the feed in the display's immediate drawing pass.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "game/common/part_interfaces.h"
#include "platform/core/math.h"
#include "platform/engine/component.h"

namespace zeph {

class World;
struct KillFeedLine;

struct KillMessageEntry {
  Vector2 position;
  std::string message;
  float alpha = 0;
  bool visible = true;
  float startTime = 0;
};

class KillMessage {
 public:
  std::vector<KillMessageEntry> messages;  // on screen, newest first
  std::deque<KillMessageEntry> queue;      // waiting, oldest first
  float lastTime = 0;
  float fadeY = 150;
  float fadeTime = 10;
  Vector2 messageStartPosition{10, 350};
  float movePerSecond = 40;
  float spacingTime = 1;
  float verticalSpacing = 45;

  static KillMessage& Of(World& world);

  // Queues a line unless an equal one is already waiting.
  void QueueMessage(const std::string& text);
  // Draws every entry and advances the feed; now is the game time, dt the frame time.
  void Display(ImmediateGui& gui, float now, float dt, int screenWidth);
  // Where a new entry goes: the start position with y snapped down to a whole row.
  Vector2 EntryPosition() const;
  static int FontSize(int screenWidth);

 private:
  void DrawEntry(ImmediateGui& gui, KillMessageEntry& entry, float now, float dt, int screenWidth);
  static void DrawLine(ImmediateGui& gui, Vector2 at, const std::string& line, int screenWidth);
};

class KillFeed : public Component, public KillFeedView {
 public:
  void Awake() override;
  void Display(ImmediateGui& gui) override;

 private:
  void OnLine(const KillFeedLine& news);
};

}  // namespace zeph
