// ZephChatWindow: the room's chat. A typed line goes out through the sender's player identity
// (ZephPlayer::CmdSend, a call to every client); every client adds it, coloured by the sender's
// team, to the scrolling history and shows it twice as a short-lived floating line, over the
// match view and over the lobby. Names and messages are shown as typed: markup characters in them
// are escaped, so no one can colour, resize or hide text by typing tags. It exists once (Instance).
//
// ChatTextFade: on each floating line; it stays 15 s of real time (less when more than five
// lines are up), then fades out in about 4 s and removes itself.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class InputField;
class ScrollRect;
class Text;
class World;
class ZephPlayer;

// The chat line as the history shows it: "<color=red>" (team 2) or "<color=blue>", the name,
// ": </color> " and the message; name and message escaped when they hold markup.
std::string ChatLine(int team, const std::string& name, const std::string& message);
// text shown literally by a rich-text label (unchanged when it holds no '<').
std::string EscapeMarkup(const std::string& text);

class ZephChatWindow : public Component {
 public:
  Ref<InputField> chatMessage;
  Ref<Text> chatHistory;
  Ref<ScrollRect> scrollbar;  // the history's view; 0 is the bottom
  Ref<GameObject> ChatCanvasInGame, ChatCanvasLobby;
  Ref<GameObject> chatMessagePrefab;  // a floating line (a label), inactive in the scene
  // Empty rects giving the window's place over the lobby (and the menus) and while the HUD shows
  // (`hud` active); unset: it stays put.
  Ref<GameObject> lobbyPlace, matchPlace, hud;

  // The chat window that woke (Awake registers it); null when none did.
  static ZephChatWindow* Instance(World& world);

  void Awake() override;
  void OnDestroy() override;
  // Moves the window to its HUD place while the HUD shows, else to its lobby place.
  void LateUpdate() override;

  void OnSend();
  void ShowMessage(const std::string& text);
  void AppendMessage(const std::string& text);
  void OnPlayerMessage(ZephPlayer& player, const std::string& text);

 private:
  Routine Append(std::string text);
  bool subscribed_ = false;
};

class ChatTextFade : public Component {
 public:
  static constexpr float kShownFor = 15;   // real seconds before fading
  static constexpr int kMaxShown = 5;      // more lines than this: the oldest fades at once
  static constexpr float kFadeRate = 0.25f;

  float fadeTime = 0;
  bool startFade = false;
  float alpha = 1;

  // Every floating line on screen, oldest first (per World).
  static std::vector<Ref<ChatTextFade>>& displayedMessages(World& world);

  void Start() override;
  void Update() override;
  void OnDestroy() override;
};

}  // namespace zeph
