/*
 * Carries chat from the input field to the screen. OnSend hands the text to a ZephPlayer and draws
 * nothing itself; the line appears when ZephPlayer::OnMessage calls OnPlayerMessage, which builds
 * one coloured string for both the history and the floating copies. Each floating copy gets a
 * ChatTextFade, and these share one list per World, in which they find the oldest line and from
 * which they take themselves out.
 */
#include "game/net/chat_window.h"

#include <algorithm>

#include "game/common/match_hooks.h"
#include "game/flight/third_person_input.h"
#include "game/net/room_player.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(ZephChatWindow, Component, chatMessage, chatHistory, scrollbar, ChatCanvasInGame, ChatCanvasLobby,
             chatMessagePrefab, lobbyPlace, matchPlace, hud)
ZEPH_REFLECT(ChatTextFade, Component, fadeTime, startFade, alpha)
ZEPH_UI_METHOD(ZephChatWindow, OnSend)

namespace {
struct ChatSlot {
  Ref<ZephChatWindow> instance;
};
struct FadeList {
  std::vector<Ref<ChatTextFade>> lines;
};

}  // namespace

// The string_view picks the other overload; passing the string itself would make this function
// call itself without end.
std::string EscapeMarkup(const std::string& text) { return zeph::EscapeMarkup(std::string_view(text)); }

std::string ChatLine(int team, const std::string& name, const std::string& message) {
  return std::string(team == 2 ? "<color=red>" : "<color=blue>") + EscapeMarkup(name) + ": </color> " +
         EscapeMarkup(message);
}

// ---------------------------------------------------------------- ZephChatWindow

ZephChatWindow* ZephChatWindow::Instance(World& world) {
  return world.ctx<ChatSlot>().instance.get();
}

void ZephChatWindow::Awake() {
  ZephChatWindow* current = world().ctx<ChatSlot>().instance.get();
  // A second window removes its own object and leaves before subscribing, so it adds no message
  // twice; subscribed_ stays false and OnDestroy then has nothing to remove.
  if (current && current != this) {
    world().Destroy(&gameObject());
    return;
  }
  world().ctx<ChatSlot>().instance = this;
  // The handler holds a bare this, so OnDestroy has to remove it under the same key, or a message
  // would call into a window that is gone.
  world().ctx<ZephPlayer::OnMessage>().Add(this, [this](ZephPlayer& p, const std::string& t) { OnPlayerMessage(p, t); });
  subscribed_ = true;
  if (chatMessage) chatMessage->onSubmit.AddListener([this](const std::string&) { OnSend(); });
}

void ZephChatWindow::OnDestroy() {
  if (subscribed_) world().ctx<ZephPlayer::OnMessage>().Remove(this);
}

void ZephChatWindow::OnSend() {
  if (!chatMessage) return;
  std::string text = chatMessage->text;
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return;
  ZephPlayer* sender = nullptr;
  if (ZephNetworkRoomPlayer* record = ZephNetworkRoomPlayer::LocalPlayerInstance(world()))
    sender = record->GetComponent<ZephPlayer>();
  if (!sender)
    if (GameObject* ship = ThirdPersonInput::LocalPlayerInstance(world())) sender = ship->GetComponent<ZephPlayer>();
  if (!sender) {
    Log::Warning("Chat: no player to send as");
    return;
  }
  sender->CmdSend(text);
  // Cleared only after a sender was found, so a line that could not be sent stays in the field.
  chatMessage->SetText("");
}

void ZephChatWindow::OnPlayerMessage(ZephPlayer& player, const std::string& text) {
  const std::string line = ChatLine(player.team, player.playername, text);
  AppendMessage(line);
  ShowMessage(line);
}

void ZephChatWindow::LateUpdate() {
  // Over the lobby and a match's hangar and shop the window sits left of the middle, beside their
  // rows; while the HUD shows it takes the place that the HUD's controls and the kill feed leave free.
  const bool flying = hud && hud->activeInHierarchy();
  GameObject* place = (flying ? matchPlace : lobbyPlace).get();
  RectTransform* to = place ? RectTransformOf(*place) : nullptr;
  RectTransform* self = RectTransformOf(gameObject());
  if (!to || !self) return;
  if (self->anchorMin == to->anchorMin && self->anchorMax == to->anchorMax && self->pivot == to->pivot &&
      self->sizeDelta == to->sizeDelta && self->anchoredPosition == to->anchoredPosition)
    return;
  self->anchorMin = to->anchorMin;
  self->anchorMax = to->anchorMax;
  self->pivot = to->pivot;
  self->sizeDelta = to->sizeDelta;
  self->SetAnchoredPosition(to->anchoredPosition);
}

void ZephChatWindow::AppendMessage(const std::string& text) { (void)StartCoroutine(Append(text)); }

// text is taken by value because the coroutine outlives the caller's string, which is a local of
// OnPlayerMessage.
Routine ZephChatWindow::Append(std::string text) {
  if (chatHistory) chatHistory->text += text + "\n";
  co_await NextFrame();
  co_await NextFrame();  // the layout has grown by now
  if (scrollbar) scrollbar->SetVerticalNormalizedPosition(0);
}

void ZephChatWindow::ShowMessage(const std::string& text) {
  if (!chatMessagePrefab) return;
  // One message makes a copy for each canvas that is set. With both set, the third message brings
  // the shared list to six entries, above kMaxShown, once the copies have started.
  for (const Ref<GameObject>* parent : {&ChatCanvasInGame, &ChatCanvasLobby}) {
    if (!*parent) continue;
    GameObject* line = world().Instantiate(*chatMessagePrefab, &(*parent)->transform(), false);
    if (!line) continue;
    line->SetActive(true);
    if (auto* label = line->GetComponent<Text>()) label->text = text;
    line->AddComponent<ChatTextFade>();
  }
}

// ---------------------------------------------------------------- ChatTextFade

std::vector<Ref<ChatTextFade>>& ChatTextFade::displayedMessages(World& world) { return world.ctx<FadeList>().lines; }

void ChatTextFade::Start() {
  fadeTime = world().time().realtimeSinceStartup + kShownFor;
  displayedMessages(world()).push_back(this);
}

void ChatTextFade::Update() {
  auto& list = displayedMessages(world());
  // Dead entries go first, since front() is dereferenced below and size() must count live lines.
  std::erase_if(list, [](const Ref<ChatTextFade>& r) { return !r; });
  if (!list.empty() && world().time().realtimeSinceStartup >= fadeTime) startFade = true;
  // Start appends, so the front is the oldest. It stays in the list until it has faded out, so
  // with seven lines up the second oldest waits for it to go, unless its own time is up.
  if (static_cast<int>(list.size()) > kMaxShown) list.front()->startFade = true;
  if (!startFade) return;
  const float dt = world().time().unscaledDeltaTime;
  alpha = std::max(0.0f, alpha - dt * kFadeRate);
  if (auto* label = GetComponent<Text>()) {
    Color c = label->color;
    // The colour is scaled again from what the last frame left, so the label fades faster than
    // alpha: with dt 0.4, alpha and 1 - k are both 0.9 and an opacity of 1 drops to 0.81 in the
    // first frame.
    c.a *= alpha;
    const float k = std::min(1.0f, dt * kFadeRate);
    label->color = Color{c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), c.a * (1 - k)};
  }
  if (alpha <= 0) {
    std::erase_if(list, [this](const Ref<ChatTextFade>& r) { return r.get() == this; });
    world().Destroy(&gameObject());
  }
}

void ChatTextFade::OnDestroy() {
  if (world().tearingDown()) return;
  std::erase_if(displayedMessages(world()), [this](const Ref<ChatTextFade>& r) { return !r || r.get() == this; });
}

}  // namespace zeph
