// The main scene, written as a document in code: the menus and the level map repeat the same
// few widget shapes many times, and every reference between them is a path that a loop can
// build. The result is an ordinary scene document (see platform/engine/document.h); `zeph
// --dump-scene MainScene` prints it.
//
// Sections: widget helpers · menus · level map · in-game HUD · world objects · the document.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "content/game_content.h"
#include "platform/core/math.h"

namespace zeph::content {

namespace {

using json = nlohmann::json;

// ---------------------------------------------------------------- widget helpers

const Color kPanel{0.03f, 0.05f, 0.11f, 0.88f};
const Color kButton{0.12f, 0.32f, 0.62f, 1};
const Color kAccent{0.95f, 0.62f, 0.15f, 1};
const Color kWhite = Color::white();

json Col(Color c) { return {c.r, c.g, c.b, c.a}; }
json V2(float x, float y) { return {x, y}; }

// A rectangle: anchors (min, max), pivot, anchored position and size, in canvas units.
struct RectSpec {
  float aminX = 0.5f, aminY = 0.5f, amaxX = 0.5f, amaxY = 0.5f;
  float pivotX = 0.5f, pivotY = 0.5f;
  float x = 0, y = 0, w = 100, h = 100;
};
// Centred in the parent, offset by (x, y).
RectSpec At(float x, float y, float w, float h) { return {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, x, y, w, h}; }
// Fills the parent.
RectSpec Fill() { return {0, 0, 1, 1, 0.5f, 0.5f, 0, 0, 0, 0}; }
// Fills the parent less a margin on every side.
RectSpec Inset(float margin) { return {0, 0, 1, 1, 0.5f, 0.5f, 0, 0, -2 * margin, -2 * margin}; }
// Pinned to a point of the parent (ax, ay in 0..1) with the pivot there too.
RectSpec Pin(float ax, float ay, float x, float y, float w, float h) {
  return {ax, ay, ax, ay, ax, ay, x, y, w, h};
}

json RectT(const RectSpec& r) {
  return {{"type", "RectTransform"},
          {"anchorMin", V2(r.aminX, r.aminY)},
          {"anchorMax", V2(r.amaxX, r.amaxY)},
          {"pivot", V2(r.pivotX, r.pivotY)},
          {"anchoredPosition", V2(r.x, r.y)},
          {"sizeDelta", V2(r.w, r.h)}};
}

json Node(const std::string& name, const RectSpec& rect, json components = json::array(),
          json children = json::array(), bool active = true) {
  json comps = json::array({RectT(rect)});
  for (auto& c : components) comps.push_back(c);
  json n = {{"name", name}, {"components", comps}};
  if (!children.empty()) n["children"] = children;
  if (!active) n["active"] = false;
  return n;
}

json ImageC(Color c, const std::string& sprite = "", bool raycast = true) {
  json j = {{"type", "Image"}, {"color", Col(c)}, {"raycastTarget", raycast}};
  if (!sprite.empty()) j["sprite"] = sprite;
  return j;
}

json TextC(const std::string& text, float size, const std::string& align = "MiddleCenter",
           Color c = kWhite, bool bold = false) {
  return {{"type", "Text"},           {"text", text},     {"fontSize", size},
          {"alignment", align},       {"color", Col(c)},  {"raycastTarget", false},
          {"fontStyle", bold ? "Bold" : "Normal"}};
}

json Label(const std::string& name, const RectSpec& rect, const std::string& text, float size,
           const std::string& align = "MiddleCenter", Color c = kWhite, bool bold = false) {
  return Node(name, rect, {TextC(text, size, align, c, bold)});
}

// A data-bound call: to the object named by find (looked up when it runs) or, with target set,
// to an object of this document by path.
json Call(const std::string& method, const std::string& find = "GameManager",
          const std::string& target = "") {
  json c = {{"method", method}};
  if (!target.empty())
    c["target"] = target;
  else
    c["find"] = find;
  return c;
}

// Buttons rest at kRest of their colour, so the pointer over them and the keyboard's or pad's
// selection can show them at full brightness.
constexpr float kRest = 0.7f;

json Tints() {
  return {{"normalColor", Col({kRest, kRest, kRest, 1})},
          {"highlightedColor", Col(kWhite)},
          {"selectedColor", Col(kWhite)},
          {"pressedColor", Col({0.5f, 0.5f, 0.5f, 1})},
          {"disabledColor", Col({0.45f, 0.45f, 0.45f, 0.6f})}};
}

// The colour a button shows at rest is c: its image is brighter by 1 / kRest.
Color Lit(Color c) {
  return {std::min(1.0f, c.r / kRest), std::min(1.0f, c.g / kRest), std::min(1.0f, c.b / kRest), c.a};
}

// White text is hard to read on a bright button (the amber Start), so those get dark text.
Color LabelColourOn(const Color& button) {
  const float luminance = 0.2126f * button.r + 0.7152f * button.g + 0.0722f * button.b;
  return luminance > 0.55f ? Color{0.08f, 0.08f, 0.1f, 1} : kWhite;
}

json ButtonNode(const std::string& name, const RectSpec& rect, const std::string& label,
                json calls, Color color = kButton, float fontSize = 40) {
  return Node(name, rect,
              {ImageC(Lit(color), "sprites/ui/button.png"),
               {{"type", "Button"}, {"onClick", calls}, {"colors", Tints()}}},
              {Label("Label", Fill(), label, fontSize, "MiddleCenter", LabelColourOn(color), true)});
}

json Panel(const std::string& name, json children, bool active = false, Color bg = kPanel,
           json extra = json::array()) {
  json comps = json::array({ImageC(bg)});
  for (auto& c : extra) comps.push_back(c);
  return Node(name, Fill(), comps, children, active);
}

// Menus keep to the middle kSafeWidth units, which every window shape shows (the canvas keeps
// kSafeWidth x 1080 on screen): wide screens add room at the sides, tall ones above and below.
constexpr float kSafeWidth = 1160;

json Title(const std::string& text, float y = 420, float size = 72) {
  return Label("Title", At(0, y, kSafeWidth, 120), text, size, "MiddleCenter", kWhite, true);
}

// The music loops of the canvas's AudioManager, by index; a panel that shows switches to its own.
constexpr int kMenuTheme = 0, kLevelMapTheme = 1, kBattleTheme = 2;
json MusicChanger(int index) { return {{"type", "AudioChanger"}, {"audioIndex", index}}; }

// ---------------------------------------------------------------- menus

json StartMenu() {
  return Panel("StartCanvas",
               {Label("Title", At(0, 340, kSafeWidth, 200), "ZEPH", 170, "MiddleCenter", kAccent, true),
                Label("Subtitle", At(0, 210, kSafeWidth, 60), "Space combat over a small planet", 40),
                ButtonNode("SinglePlayerButton", At(0, 80, 560, 100), "Single Player",
                           {Call("GameManager.StartSPGame")}),
                ButtonNode("OnlineButton", At(0, -40, 560, 100), "Online",
                           {Call("GameManager.StartOnlineGame")}),
                ButtonNode("SelfHostedButton", At(0, -160, 560, 100), "Self-hosted",
                           {Call("GameManager.StartMPGame")}),
                ButtonNode("OptionsButton", At(-145, -320, 270, 100), "Options",
                           {Call("PauseMenu.ShowOptions")}),
                ButtonNode("HelpButton", At(145, -320, 270, 100), "Keys ?", {Call("PauseMenu.ShowHelp")}),
                ButtonNode("QuitButton", At(0, -440, 560, 100), "Quit", {Call("GameManager.Quit")},
                           {0.35f, 0.12f, 0.12f, 1}),
                Node("Version", Pin(1, 0, -30, 20, 300, 50),
                     {TextC("v", 30, "LowerRight"), {{"type", "SetVersion"}}})},
               true, {0.02f, 0.03f, 0.08f, 0.6f}, {MusicChanger(kMenuTheme)});
}

json PolicyPanel() {
  return Panel(
      "PolicyPanel",
      {Title("Privacy policy"),
       Label("Text", At(0, 60, 1100, 480),
             "Zeph keeps your progress, gold and items on this device only. Online play sends "
             "your nickname and your ship's moves to the game server you join. Please read the "
             "privacy policy before you play.",
             40, "MiddleCenter"),
       ButtonNode("ReadPolicyButton", At(-280, -300, 500, 100), "Read the policy",
                  {Call("GameManager.showPolicyOnBrowser")}),
       ButtonNode("AgreeButton", At(280, -300, 500, 100), "I agree",
                  {Call("GameManager.policyAgreed")}, {0.15f, 0.5f, 0.25f, 1})});
}

json InputNode(const std::string& panel, const std::string& name, float y, const std::string& hint) {
  const std::string path = "Canvas/" + panel + "/" + name;
  return Node(name, At(0, y, 800, 90),
              {ImageC({0.9f, 0.92f, 1, 1}),
               {{"type", "InputField"},
                // Dimmer at rest, full while typing in it (the caret shows there too).
                {"colors",
                 {{"normalColor", Col({0.8f, 0.8f, 0.82f, 1})},
                  {"highlightedColor", Col({0.9f, 0.9f, 0.92f, 1})},
                  {"selectedColor", Col(kWhite)},
                  {"pressedColor", Col(kWhite)},
                  {"disabledColor", Col({0.5f, 0.5f, 0.5f, 0.6f})}}},
                {"characterLimit", 24},
                {"textComponent", path + "/Text"},
                {"placeholder", path + "/Placeholder"}}},
              {Label("Text", Inset(18), "", 36, "MiddleLeft", {0.05f, 0.05f, 0.1f, 1}),
               Label("Placeholder", Inset(18), hint, 36, "MiddleLeft", {0.4f, 0.4f, 0.5f, 1})});
}

// The room service's connection state, redrawn each frame.
json StatusLabel(const RectSpec& rect) {
  return Node("ConnectionStatus", rect, {TextC("", 32), {{"type", "ConnectionStatus"}}});
}

// The lobby: six slot rows (name, ready mark, pick button), Ready / Cancel, the master's start.
json LobbyPanel() {
  json rows = json::array({Title("Lobby", 440, 64), Label("Team1", At(-300, 330, 500, 50), "Team 1", 38, "MiddleCenter", {0.4f, 0.6f, 1, 1}, true),
                           Label("Team2", At(300, 330, 500, 50), "Team 2", 38, "MiddleCenter", {1, 0.45f, 0.4f, 1}, true)});
  for (int slot = 0; slot < 6; ++slot) {
    const float x = slot < 3 ? -300.0f : 300.0f;
    const float y = 240.0f - 110.0f * static_cast<float>(slot % 3);
    const std::string n = std::to_string(slot + 1);
    rows.push_back(Node("Slot" + n, At(x, y, 540, 96), {ImageC({0.1f, 0.14f, 0.25f, 0.9f})},
                        {Label("Name", Pin(0, 0.5f, 175, 0, 260, 80), "", 34, "MiddleLeft"),
                         Label("Ready", Pin(1, 0.5f, -60, 0, 120, 80), "", 28, "MiddleCenter", {0.4f, 1, 0.5f, 1}),
                         ButtonNode("PickButton (" + n + ")", Pin(0, 0.5f, 55, 0, 100, 80), "Sit",
                                    {Call("LobbyUIManager.SwitchSlot", "", "Canvas/MPLobbyPanel")}, kButton, 28)}));
  }
  rows.push_back(ButtonNode("ReadyButton", At(-300, -200, 420, 100), "Ready", {Call("LobbyUIManager.ReadyPlayer", "", "Canvas/MPLobbyPanel")},
                            {0.15f, 0.5f, 0.25f, 1}));
  rows.push_back(ButtonNode("CancelButton", At(-300, -200, 420, 100), "Cancel", {Call("LobbyUIManager.NotReadyPlayer", "", "Canvas/MPLobbyPanel")},
                           {0.45f, 0.3f, 0.1f, 1}));
  rows.back()["active"] = false;
  rows.push_back(ButtonNode("StartButton", At(300, -200, 420, 100), "Start", {Call("LobbyUIManager.ShowHeroSelect", "", "Canvas/MPLobbyPanel")}, kAccent));
  rows.back()["active"] = false;
  rows.push_back(ButtonNode("BotsButton", At(0, -105, 820, 66), "Bots in empty slots: Off",
                            {Call("LobbyUIManager.ToggleBots", "", "Canvas/MPLobbyPanel")}, kButton, 30));
  rows.push_back(Label("Hint", At(0, -300, kSafeWidth, 50), "Press Sit to take a free place; the master starts when all are ready", 28));
  rows.push_back(Node("ChatLines", At(0, -420, 1100, 170), {{{"type", "VerticalLayoutGroup"}}}));
  const std::string p = "Canvas/MPLobbyPanel/";
  json players = json::array(), ready = json::array();
  for (int slot = 0; slot < 6; ++slot) {
    players.push_back(p + "Slot" + std::to_string(slot + 1) + "/Name");
    ready.push_back(p + "Slot" + std::to_string(slot + 1) + "/Ready");
  }
  return Panel("MPLobbyPanel", rows, false, kPanel,
               {{{"type", "NetView"}, {"viewID", 2}, {"synchronization", "Off"}},
                {{"type", "LobbyUIManager"},
                 {"players", players},
                 {"ready", ready},
                 {"StartButton", p + "StartButton"},
                 {"ReadyButton", p + "ReadyButton"},
                 {"CancelButton", p + "CancelButton"},
                 {"BotsButton", p + "BotsButton"},
                 {"botsLabel", p + "BotsButton/Label"},
                 {"heroSelect", "Canvas/HeroSelectPanel"},
                 {"chatWindow", "MessageCanvas/ChatWindow"}}});
}

// Hero selection: the countdown, the hero buttons, the hero on display with its three skills,
// the select button and the two team columns (one cell per slot).
json HeroSelectPanel() {
  const std::string p = "Canvas/HeroSelectPanel/";
  json children = json::array({Title("Choose your hero", 460, 56),
                               Label("Countdown", Pin(1, 1, -90, -60, 140, 90), "", 64, "MiddleCenter", kAccent, true)});
  // The prototype of a hero button, cloned once per hero under HeroesPanel.
  json slot = ButtonNode("HeroSlotPrototype", At(0, 0, 140, 150), "", json::array(), kButton, 22);
  slot["components"].push_back({{"type", "HeroSlot"}});
  slot["children"] = json::array({Node("Image", At(0, 14, 96, 96), {ImageC(kWhite, "", false)}),
                                  Label("Label", At(0, -58, 136, 30), "", 22)});
  slot["active"] = false;
  children.push_back(Node("HeroesPanel", At(0, 300, 1100, 160), {}, json::array({slot})));
  children.push_back(Node("PickHero", At(-380, 90, 200, 200), {ImageC(kWhite, "", false)}));
  children.push_back(Label("HeroName", At(-380, -40, 360, 50), "", 40, "MiddleCenter", kWhite, true));
  // Each skill row: the name over its description, which hangs down from the name's foot (up to
  // three lines), clear of the next row.
  for (int k = 1; k <= 3; ++k) {
    const float y = 170.0f - 120.0f * static_cast<float>(k - 1);
    const std::string n = std::to_string(k);
    children.push_back(Node("Skill" + n + "Image", At(-120, y, 80, 80), {ImageC(kWhite, "", false)}));
    children.push_back(Label("Skill" + n + "Name", At(180, y + 20, 480, 40), "", 30, "MiddleLeft", kAccent, true));
    children.push_back(Label("Skill" + n + "Text", At(180, y - 40, 480, 80), "", 19, "UpperLeft"));
  }
  children.push_back(ButtonNode("SelectButton", At(-380, -140, 320, 90), "Select",
                                {Call("HeroSelectManager.SelectCurrentSC", "", "Canvas/HeroSelectPanel")},
                                {0.15f, 0.5f, 0.25f, 1}));
  json blue = json::array(), red = json::array();
  for (int i = 0; i < 3; ++i) {
    const float x = -160.0f + 160.0f * static_cast<float>(i);
    const std::string b = "Blue" + std::to_string(i + 1), r = "Red" + std::to_string(i + 1);
    children.push_back(Node(b, At(x + 120, -250, 120, 120), {ImageC({0.15f, 0.3f, 0.8f, 0.9f})},
                            {Node("Image", At(0, 0, 110, 110), {ImageC(kWhite, "sprites/ui/lock.png", false)})}));
    children.push_back(Node(r, At(x + 120, -390, 120, 120), {ImageC({0.8f, 0.2f, 0.15f, 0.9f})},
                            {Node("Image", At(0, 0, 110, 110), {ImageC(kWhite, "sprites/ui/lock.png", false)})}));
    blue.push_back(p + b);
    red.push_back(p + r);
  }
  children.push_back(Label("BlueTitle", At(-250, -250, 260, 50), "Team 1", 32, "MiddleRight", {0.4f, 0.6f, 1, 1}, true));
  children.push_back(Label("RedTitle", At(-250, -390, 260, 50), "Team 2", 32, "MiddleRight", {1, 0.45f, 0.4f, 1}, true));
  return Panel("HeroSelectPanel", children, false, kPanel,
               {{{"type", "NetView"}, {"viewID", 4}, {"synchronization", "Off"}},
                {{"type", "HeroSelectManager"},
                 {"timeLeft", 99},
                 {"cdText", p + "Countdown"},
                 {"SelectButton", p + "SelectButton"},
                 {"HeroesPanel", p + "HeroesPanel"},
                 {"HeroSlot", p + "HeroesPanel/HeroSlotPrototype"},
                 {"BlueTeam", blue},
                 {"RedTeam", red},
                 {"HeroNameText", p + "HeroName"},
                 {"Skill1Name", p + "Skill1Name"}, {"Skill2Name", p + "Skill2Name"}, {"Skill3Name", p + "Skill3Name"},
                 {"Skill1Text", p + "Skill1Text"}, {"Skill2Text", p + "Skill2Text"}, {"Skill3Text", p + "Skill3Text"},
                 {"Skill1Image", p + "Skill1Image"}, {"Skill2Image", p + "Skill2Image"}, {"Skill3Image", p + "Skill3Image"},
                 {"pickHero", p + "PickHero"}}});
}

// The self-hosted menu: the games listed at the master server (a scrolling list of entries,
// each a clone of MPRoomButton), the name, and refresh / create / join.
json SelfHostedPanel() {
  const std::string p = "Canvas/MPPanel/";
  constexpr float kListW = 900, kListH = 340, kRow = 84;
  json entry = ButtonNode("MPRoomButton", {0.5f, 1, 0.5f, 1, 0.5f, 0.5f, 0, -kRow / 2, kListW - 40, kRow - 8}, "",
                          json::array(), kButton, 34);
  entry["components"].push_back({{"type", "MPRoomEntry"}});
  entry["active"] = false;
  json list = Node(
      "ServerList", At(0, 60, kListW, kListH),
      {ImageC({0.06f, 0.09f, 0.18f, 0.95f}),
       {{"type", "ScrollRect"},
        {"content", p + "ServerList/Viewport/MPRoomList"},
        {"viewport", p + "ServerList/Viewport"},
        {"horizontal", false},
        {"vertical", true},
        {"scrollSensitivity", kRow},
        {"movementType", "Clamped"}}},
      {Node("Viewport", Inset(6), {ImageC({0, 0, 0, 0.01f}), {{"type", "RectMask2D"}}},
            {Node("MPRoomList", {0.5f, 1, 0.5f, 1, 0.5f, 1, 0, 0, kListW - 12, kRow * 24})})});
  return Panel("MPPanel",
               {Title("Self-hosted games", 440, 64), InputNode("MPPanel", "NameField", 320, "Your name"), list, entry,
                Label("ListStatus", At(0, -150, kSafeWidth, 50), "", 30),
                ButtonNode("RefreshButton", At(-390, -260, 360, 100), "Refresh",
                           {Call("GameManager.RefreshServerList")}),
                ButtonNode("CreateButton", At(0, -260, 360, 100), "Create game",
                           {Call("GameManager.showCreateGameDialog")}),
                ButtonNode("JoinButton", At(390, -260, 360, 100), "Join", {Call("GameManager.StartClient")},
                           {0.15f, 0.5f, 0.25f, 1}),
                ButtonNode("BackButton", At(0, -380, 480, 100), "Back", {Call("GameManager.ShowStartMenu")})});
}

json OnlineMenus() {
  json panels = json::array();
  panels.push_back(Panel("VESKMPPanel",
                         {Title("Online"), InputNode("VESKMPPanel", "NameField", 60, "Your name"),
                          StatusLabel(At(0, -110, kSafeWidth, 60)),
                          ButtonNode("ConnectButton", At(0, -220, 480, 100), "Play online",
                                     {Call("GameManager.StartVESKClient")}, {0.15f, 0.5f, 0.25f, 1}),
                          ButtonNode("BackButton", At(0, -340, 480, 100), "Back",
                                     {Call("GameManager.ShowStartMenu")})}));
  panels.push_back(SelfHostedPanel());
  panels.push_back(Panel("ConnectingPanel",
                         {Title("Connecting"), StatusLabel(At(0, 0, kSafeWidth, 60)),
                          Label("SelfHostedStatus", At(0, -80, kSafeWidth, 60), "", 32),
                          ButtonNode("CancelButton", At(0, -330, 480, 100), "Cancel",
                                     {Call("GameManager.ShowMPMenu")})}));
  panels.push_back(LobbyPanel());
  panels.push_back(HeroSelectPanel());
  panels.push_back(Panel("CreateGameDialog",
                         {Title("Host a game"), InputNode("CreateGameDialog", "RoomField", 60, "Game name"),
                          ButtonNode("HostButton", At(-260, -120, 440, 100), "Host",
                                     {Call("GameManager.StartHost")}, {0.15f, 0.5f, 0.25f, 1}),
                          ButtonNode("CancelButton", At(260, -120, 440, 100), "Cancel",
                                     {Call("GameManager.hideCreateGameDialog")})}));
  return panels;
}

// ---------------------------------------------------------------- level map

// Zig-zag positions of the mission buttons down the map, from the top of the content.
float ButtonX(int i) { return (i % 4 == 0) ? -360.0f : (i % 4 == 2) ? 360.0f : 0.0f; }
float ButtonY(int i) { return -130.0f - 150.0f * i; }

json LevelButtonNode(int i) {
  const std::string name = "Level" + std::to_string(i + 1);
  const std::string path = "Canvas/LevelSelectPanel/LevelScroll/Viewport/Content/" + name;
  return Node(
      name, {0.5f, 1, 0.5f, 1, 0.5f, 0.5f, ButtonX(i), ButtonY(i), 130, 130},
      {ImageC(Lit(kButton), "sprites/ui/level_button.png"),
       {{"type", "Button"}, {"colors", Tints()}},
       {{"type", "LevelButton"},
        {"lockImage", path + "/Lock"},
        {"jetImage", path + "/Jet"},
        {"sightImage", path + "/Sight"},
        {"unlocker", path + "/Unlocker"}}},
      {Label("Label", Fill(), std::to_string(i + 1), 56, "MiddleCenter", kWhite, true),
       Node("Lock", At(40, -40, 60, 60), {ImageC(kWhite, "sprites/ui/lock.png", false)}),
       Node("Jet", At(-40, 40, 60, 60), {ImageC(kWhite, "sprites/ui/jet.png", false)}, {}, false),
       Node("Sight", At(0, 0, 170, 170), {ImageC(kAccent, "sprites/ui/sight.png", false)}, {},
            false),
       // A locked mission is won first, or unlocked by watching a video.
       Node("Unlocker", At(0, -110, 300, 60),
            {ImageC({0.2f, 0.2f, 0.25f, 0.95f}),
             {{"type", "Button"}, {"onClick", {Call("GameManager.UserOptToWatchAdToUnlockLevel")}}, {"colors", Tints()}}},
            {Label("Label", Fill(), "Locked: watch a video to unlock", 22)}, false)});
}

json LevelSelectPanel() {
  const std::string content = "Canvas/LevelSelectPanel/LevelScroll/Viewport/Content";
  json checkpoints = json::array();
  for (int i = 0; i < kMissionButtons; ++i)
    checkpoints.push_back(content + "/Level" + std::to_string(i + 1));
  json buttons = json::array(
      {Node("Connectors", Fill(), {{{"type", "LevelConnectors"}, {"checkpoints", checkpoints}}},
            {{{"name", "Line"},
              {"components",
               {{{"type", "LineRenderer"}, {"startColor", Col(kAccent)}, {"endColor", Col(kAccent)}}}}}})});
  // The route between the missions, as dots behind the buttons (the connector line lives in
  // the 3D view, which the map does not show).
  for (int i = 0; i + 1 < kMissionButtons; ++i)
    for (int k = 1; k <= 4; ++k) {
      const float t = k / 5.0f;
      const float x = ButtonX(i) + (ButtonX(i + 1) - ButtonX(i)) * t;
      const float y = ButtonY(i) + (ButtonY(i + 1) - ButtonY(i)) * t;
      buttons.push_back(Node("Route" + std::to_string(i + 1) + "_" + std::to_string(k),
                             {0.5f, 1, 0.5f, 1, 0.5f, 0.5f, x, y, 16, 16},
                             {ImageC({kAccent.r, kAccent.g, kAccent.b, 0.7f}, "sprites/ui/joystick_knob.png", false)}));
    }
  for (int i = 0; i < kMissionButtons; ++i) buttons.push_back(LevelButtonNode(i));

  const float contentHeight = -ButtonY(kMissionButtons - 1) + 150;
  json scroll = Node(
      "LevelScroll", At(0, 40, 1100, 700),
      {ImageC({0.3f, 0.38f, 0.62f, 1}, "sprites/ui/level_map.png"),
       {{"type", "ScrollRect"},
        {"content", content},
        {"viewport", "Canvas/LevelSelectPanel/LevelScroll/Viewport"},
        {"horizontal", false},
        {"vertical", true},
        {"scrollSensitivity", 150},  // a wheel notch moves the map by one mission
        {"movementType", "Clamped"}}},
      {Node("Viewport", Fill(), {ImageC({0, 0, 0, 0.01f}), {{"type", "RectMask2D"}}},
            {Node("Content", {0.5f, 1, 0.5f, 1, 0.5f, 1, 0, 0, 1100, contentHeight}, {},
                  buttons)})});

  return Panel(
      "LevelSelectPanel",
      {Title("Choose a mission", 470, 64), scroll,
       Label("MissionName", At(0, -355, kSafeWidth, 70), "", 44, "MiddleCenter", kAccent, true),
       ButtonNode("BackButton", At(-390, -460, 300, 90), "Back", {Call("GameManager.ShowStartMenu")}),
       ButtonNode("BriefingButton", At(0, -460, 360, 90), "Briefing",
                  {Call("GameManager.showMissionDetails")}),
       ButtonNode("StartButton", At(390, -460, 300, 90), "Start",
                  {Call("LevelSelect.StartGame", "", "Canvas/LevelSelectPanel")},
                  {0.15f, 0.5f, 0.25f, 1}),
       Node("Halo", At(0, 0, 200, 200), {ImageC(kAccent, "sprites/ui/halo.png", false)}, {}, false)},
      false, kPanel,
      {MusicChanger(kLevelMapTheme),
       {{"type", "LevelSelect"},
        {"gameManager", "GameManager"},
        {"levelPanel", content},
        {"scrollRect", "Canvas/LevelSelectPanel/LevelScroll"},
        {"missionName", "Canvas/LevelSelectPanel/MissionName"},
        {"halo", "Canvas/LevelSelectPanel/Halo"}}});
}

json MissionPanel() {
  return Panel("MissionPanel",
               {Title("Mission briefing", 460, 56),
                Label("MissionName", At(0, 370, kSafeWidth, 80), "", 60, "MiddleCenter", kAccent, true),
                Node("MissionImage", At(-290, 60, 560, 315), {ImageC(kWhite)}),
                Label("MissionText", At(290, 20, 560, 560), "", 34, "UpperLeft"),
                ButtonNode("BackButton", At(-300, -400, 480, 100), "Level map",
                           {Call("GameManager.showLevelSelect")}),
                ButtonNode("StartButton", At(300, -400, 480, 100), "Start",
                           {Call("MissionBriefing.StartMission", "", "Canvas/MissionPanel")},
                           {0.15f, 0.5f, 0.25f, 1})},
               false, kPanel,
               {{{"type", "MissionBriefing"},
                 {"missionText", "Canvas/MissionPanel/MissionText"},
                 {"missionImage", "Canvas/MissionPanel/MissionImage"},
                 {"missionName", "Canvas/MissionPanel/MissionName"},
                 {"startButton", "Canvas/MissionPanel/StartButton"}}});
}

// ---------------------------------------------------------------- in-game HUD

const Color kHealth{0, 1, 0, 1};
const Color kEnergy{0, 0, 1, 1};
const Color kThrust{1, 0.92f, 0.016f, 1};
const Color kTeam1{0.2f, 0.45f, 1, 1};
const Color kTeam2{1, 0.25f, 0.2f, 1};

json Joystick(const std::string& name, float ax, float x) {
  const std::string path = "Canvas/PlayerPanel/" + name;
  return Node(name, Pin(ax, 0, x, 60, 360, 360),
              {ImageC({1, 1, 1, 0.25f}, "sprites/ui/joystick_area.png"),
               {{"type", "Joystick"}, {"handle", path + "/Handle"}, {"deadZone", 0.1}}},
              {Node("Handle", At(0, 0, 150, 150), {ImageC({1, 1, 1, 0.8f}, "sprites/ui/joystick_knob.png", false)})});
}

// A hold button. Its children by position are what FixedButton reads: 0 the key hint, 1 the
// icon, 2 the cooldown mask (a radial fill, empty until a cooldown runs), 3 the counter.
json HoldButton(const std::string& name, const RectSpec& rect, const std::string& icon,
                const std::string& key, const std::string& counter = "") {
  const float s = rect.w;
  return Node(name, rect,
              {ImageC({0.12f, 0.32f, 0.62f, 0.85f}, "sprites/ui/level_button.png"), {{"type", "FixedButton"}}},
              {Label("Key", Pin(0, 1, 0, 0, s * 1.2f, s * 0.3f), key, s * 0.18f, "UpperLeft",
                     {1, 1, 1, 0.7f}),
               Node("Icon", At(0, 0, s * 0.55f, s * 0.55f), {ImageC(kWhite, "sprites/ui/" + icon + ".png", false)}),
               Node("CooldownMask", Fill(),
                    {{{"type", "Image"},
                      {"color", Col({0, 0, 0, 0.6f})},
                      {"sprite", "sprites/ui/disc.png"},
                      {"raycastTarget", false},
                      {"imageType", "Filled"},
                      {"fillMethod", "Radial360"},
                      {"fillOrigin", 2},
                      {"fillAmount", 0}}}),
               Label("Counter", Pin(1, 0, -4, 4, s * 0.5f, s * 0.3f), counter, s * 0.24f, "LowerRight",
                     kWhite, true)});
}

// The online bag's six positions on the HUD: each a hold button (its FixedButton is the bag
// skill's button) and the bag widget that shows the item; a tap fires the skill or uses the item.
json BagButtons() {
  const std::string path = "Canvas/PlayerPanel/BagButtons";
  json children = json::array();
  for (int i = 0; i < 6; ++i) {
    const std::string name = "BagSlot" + std::to_string(i + 1);
    // Keys 4 to 9 press them (1 to 3 are the ship's own skills).
    json button = HoldButton(name, At(-250.0f + 100 * i, 0, 90, 90), "skill", std::to_string(i + 4));
    button["components"].push_back({{"type", "MPInventorySlot"},
                                    {"slotNumber", i},
                                    {"icon", path + "/" + name + "/Icon"},
                                    {"blank", "sprites/ui/slot_empty.png"}});
    children.push_back(button);
  }
  return Node("BagButtons", Pin(0.5f, 0, 0, 170, 600, 100), {{{"type", "MPInventoryUI"}}}, children, false);
}

// A read-only bar 0..100 with a caption; its fill is the image the HUD paints.
json Bar(const std::string& name, const RectSpec& rect, const std::string& parent,
         const std::string& caption, Color fill, float value) {
  const std::string path = parent + "/" + name;
  return Node(name, rect,
              {ImageC({0.05f, 0.07f, 0.14f, 0.75f}, "", false),
               {{"type", "Slider"},
                {"interactable", false},
                {"minValue", 0},
                {"maxValue", 100},
                {"value", value},
                {"fillRect", path + "/FillArea/Fill"}}},
              {Node("FillArea", {0, 0, 1, 1, 0.5f, 0.5f, 0, 0, -6, -6}, {},
                    {Node("Fill", {0, 0, 0, 1, 0.5f, 0.5f, 0, 0, 0, 0}, {ImageC(fill, "", false)})}),
               Label("Caption", Pin(0, 0.5f, 10, 0, 300, rect.h), caption, rect.h * 0.62f, "MiddleLeft",
                     kWhite, true)});
}

// ---------------------------------------------------------------- hangar: equipment and bag

const std::string kHangar = "Canvas/MenuMusic/InventoryPanel";
const Color kSlot{0.55f, 0.7f, 1, 0.9f};

// An item slot: a frame that takes taps, drags and drops; its icon is what follows the pointer.
json SlotNode(const std::string& name, const RectSpec& rect, const std::string& path, json slot) {
  slot["icon"] = path + "/Icon";
  slot["blank"] = "sprites/ui/slot_empty.png";
  return Node(name, rect,
              {ImageC(kSlot, "sprites/ui/slot.png"), slot, {{"type", "Draggable"}, {"visual", path + "/Icon"}}},
              {Node("Icon", At(0, 0, rect.w * 0.72f, rect.h * 0.72f), {ImageC(kWhite, "sprites/ui/slot_empty.png")})});
}

// An item's details, read by position: 1 the picture, 2's child 1 the name, 3 the description,
// 4 the action button, whose label the slot that opens the pop-up sets ("Equip", "Use",
// "Unequip"); close and action act for that slot.
json DetailsPanel() {
  // Short enough to leave the hangar's "Ship" heading above it readable.
  return Node("ItemDetails", At(0, -10, 1000, 520),
              {ImageC({0.02f, 0.04f, 0.1f, 0.97f}), {{"type", "ItemDetails"}}},
              {ButtonNode("CloseButton", Pin(1, 1, -20, -20, 90, 90), "X",
                          {Call("ItemDetails.Close", "", kHangar + "/ItemDetails")}, {0.35f, 0.12f, 0.12f, 1}),
               Node("Picture", At(-300, 40, 260, 260), {ImageC(kWhite, "", false)}),
               Node("NameRow", At(170, 110, 560, 70), {},
                    {Label("Caption", Pin(0, 0.5f, 0, 0, 160, 70), "Item", 30, "MiddleLeft", kAccent),
                     Label("Name", Pin(0, 0.5f, 170, 0, 390, 70), "", 44, "MiddleLeft", kWhite, true)}),
               Label("Description", At(170, -45, 560, 230), "", 32, "UpperLeft"),
               ButtonNode("ActionButton", At(0, -210, 420, 90), "Equip",
                          {Call("ItemDetails.Action", "", kHangar + "/ItemDetails")}, {0.15f, 0.5f, 0.25f, 1})},
              false);
}

// The hangar fits the safe width: the ship's five slots in a row, the bag's fifteen below.
json EquipmentPanel() {
  const std::string path = kHangar + "/EquipmentPanel";
  const std::string details = kHangar + "/ItemDetails";
  json children = json::array({Label("Title", Pin(0.5f, 1, 0, -6, 700, 44), "Ship", 34, "MiddleCenter", kWhite, true)});
  const char* names[] = {"Module1", "Module2", "Module3", "WeaponL", "WeaponR"};
  const char* captions[] = {"Module 1", "Module 2", "Module 3", "Left gun", "Right gun"};
  for (int i = 0; i < 5; ++i) {
    const float x = -440.0f + 220 * i;
    children.push_back(SlotNode(names[i], At(x, 0, 130, 130), path + "/" + names[i],
                                {{"type", "EquipmentSlotUI"},
                                 {"slot", names[i]},
                                 {"slotIndex", i},
                                 {"ItemDetailsPanel", details}}));
    children.push_back(Label(std::string(names[i]) + "Caption", At(x, -88, 210, 36), captions[i], 26));
  }
  return Node("EquipmentPanel", At(0, 195, 1100, 250), {ImageC({0, 0, 0, 0.35f}), {{"type", "EquipmentUI"}}},
              children);
}

json BagPanel() {
  const std::string path = kHangar + "/BagPanel";
  const std::string details = kHangar + "/ItemDetails";
  json children = json::array({Label("Title", Pin(0.5f, 1, 0, -6, 700, 44), "Bag", 34, "MiddleCenter", kWhite, true)});
  for (int i = 0; i < 15; ++i) {
    const std::string name = "Slot" + std::to_string(i + 1);
    children.push_back(SlotNode(name, At(-455.0f + 130 * (i % 8), 40.0f - 125 * (i / 8), 112, 112),
                                path + "/" + name,
                                {{"type", "InventorySlot"}, {"slotNumber", i}, {"ItemDetailsPanel", details}}));
  }
  return Node("BagPanel", At(0, -125, 1100, 330), {ImageC({0, 0, 0, 0.35f}), {{"type", "InventoryUI"}}},
              children);
}

// The online bag's six positions in the hangar of a match: a tap opens the details ("Equip" or
// "Use"), and items are dragged between them and the ship's slots.
json MPBagPanel() {
  const std::string path = kHangar + "/MPBagPanel";
  const std::string details = kHangar + "/ItemDetails";
  json children = json::array({Label("Title", Pin(0.5f, 1, 0, -6, 700, 44), "Bag", 34, "MiddleCenter", kWhite, true)});
  for (int i = 0; i < 6; ++i) {
    const std::string name = "Slot" + std::to_string(i + 1);
    children.push_back(SlotNode(name, At(-325.0f + 130 * i, -20, 112, 112), path + "/" + name,
                                {{"type", "MPInventorySlot"}, {"slotNumber", i}, {"ItemDetailsPanel", details}}));
  }
  return Node("MPBagPanel", At(0, -125, 1100, 330), {ImageC({0, 0, 0, 0.35f}), {{"type", "MPInventoryUI"}}},
              children, false);
}

// ---------------------------------------------------------------- the shop

const std::string kShop = "Canvas/MenuMusic/ItemShopPanel";

// One entry of the list, copied once per item on sale: icon, name and price.
json ShopEntryPrefab() {
  const std::string path = kShop + "/ShopItemPrefab";
  return Node("ShopItemPrefab", At(0, 0, 150, 130),
              {ImageC(kSlot, "sprites/ui/slot.png"),
               {{"type", "SPShopItem"}, {"name", path + "/Name"}, {"icon", path + "/Icon"}, {"price", path + "/Price"}}},
              {Node("Icon", Pin(0.5f, 1, 0, -6, 50, 50), {ImageC(kWhite, "sprites/ui/slot_empty.png", false)}),
               Label("Name", Pin(0.5f, 0, 0, 30, 146, 44), "", 18),
               Label("Price", Pin(0.5f, 0, 0, 4, 146, 26), "", 20, "MiddleCenter", kAccent, true)},
              false);
}

// Read by position like the hangar's details: 1 picture, 2's child 1 name, 3 description, 4 buy,
// 5 the price.
json ShopDetailsPanel() {
  return Node("ShopItemDetails", At(0, 0, 1000, 560), {ImageC({0.02f, 0.04f, 0.1f, 0.97f})},
              {ButtonNode("CloseButton", Pin(1, 1, -20, -20, 90, 90), "X",
                          {Call("ShopManager.closeItemDetails", "", kShop)}, {0.35f, 0.12f, 0.12f, 1}),
               Node("Picture", At(-300, 40, 260, 260), {ImageC(kWhite, "", false)}),
               Node("NameRow", At(170, 110, 560, 70), {},
                    {Label("Caption", Pin(0, 0.5f, 0, 0, 160, 70), "Item", 30, "MiddleLeft", kAccent),
                     Label("Name", Pin(0, 0.5f, 170, 0, 390, 70), "", 44, "MiddleLeft", kWhite, true)}),
               Label("Description", At(170, -45, 560, 230), "", 32, "UpperLeft"),
               ButtonNode("BuyButton", At(0, -210, 420, 90), "Buy",
                          {Call("ShopManager.BuyCurrentItem", "", kShop)}, {0.15f, 0.5f, 0.25f, 1}),
               Label("Price", At(-300, -130, 300, 90), "", 36, "MiddleCenter", kAccent, true)},
              false);
}

// The bag again, small, so its items can be dragged onto the trash can.
json ShopBag() {
  const std::string path = kShop + "/ShopBag";
  json children = json::array();
  for (int i = 0; i < 15; ++i) {
    const std::string name = "Slot" + std::to_string(i + 1);
    children.push_back(SlotNode(name, At(-462.0f + 66 * i, 0, 60, 60), path + "/" + name,
                                {{"type", "InventorySlot"}, {"slotNumber", i}}));
  }
  return Node("ShopBag", At(-70, -290, 1000, 80), {ImageC({0, 0, 0, 0.35f}), {{"type", "InventoryUI"}}}, children);
}

// One entry of the online list: icon, name and the two prices (three tenths of the price in
// mineral, seven tenths in metal); a frame shows while it is selected.
json MPShopEntryPrefab() {
  const std::string path = kShop + "/MPShopItemPrefab";
  return Node("MPShopItemPrefab", At(0, 0, 150, 130),
              {ImageC(kSlot, "sprites/ui/slot.png"),
               {{"type", "MPShopItem"},
                {"name", path + "/Name"},
                {"icon", path + "/Icon"},
                {"selectedicon", path + "/Selected/Icon"},
                {"mineralPriceText", path + "/MineralPrice"},
                {"metalPriceText", path + "/MetalPrice"},
                {"itemActions", path + "/Selected"}}},
              {Node("Icon", Pin(0.5f, 1, 0, -6, 50, 50), {ImageC(kWhite, "sprites/ui/slot_empty.png", false)}),
               Label("Name", Pin(0.5f, 0, 0, 30, 146, 44), "", 18),
               Label("MineralPrice", Pin(0, 0, 6, 4, 70, 26), "", 20, "MiddleLeft", {0.55f, 0.85f, 1, 1}, true),
               Label("MetalPrice", Pin(1, 0, -6, 4, 70, 26), "", 20, "MiddleRight", {0.85f, 0.85f, 0.8f, 1}, true),
               Node("Selected", Fill(), {ImageC({1, 1, 1, 0.18f}, "", false)},
                    {Node("Icon", Pin(1, 1, -6, -6, 28, 28), {ImageC(kWhite, "", false)})}, false)},
              false);
}

// The online bag's six positions, small, to drag onto the trash can.
json MPShopBag() {
  const std::string path = kShop + "/MPShopBag";
  json children = json::array();
  for (int i = 0; i < 6; ++i) {
    const std::string name = "Slot" + std::to_string(i + 1);
    children.push_back(SlotNode(name, At(-165.0f + 66 * i, 0, 60, 60), path + "/" + name,
                                {{"type", "MPInventorySlot"}, {"slotNumber", i}}));
  }
  return Node("MPShopBag", At(-70, -290, 1000, 80), {ImageC({0, 0, 0, 0.35f}), {{"type", "MPInventoryUI"}}},
              children, false);
}

json ShopPanel() {
  return Panel("ItemShopPanel",
               {Title("Shop", 440),
                Node("MoneyText", Pin(1, 1, -40, -40, 500, 70),
                     {TextC("100 G", 48, "UpperRight", kAccent, false), {{"type", "UpdateGoldText"}}}),
                Node("StockText", Pin(1, 1, -40, -40, 560, 70),
                     {TextC("", 36, "UpperRight", kAccent, false), {{"type", "ResourceStockText"}}}, {}, false),
                // Top left, across from the gold: at the right it ran into the hint on narrower screens.
                ButtonNode("GoldVideoButton", Pin(0, 1, 40, -40, 500, 80), "Watch a video for gold",
                           {Call("GameManager.UserOptToWatchAd")}, {0.15f, 0.5f, 0.25f, 1}, 36),
                Label("Hint", At(0, 390, 1100, 44), "Tap an item to buy it; drag from your bag onto the bin to sell.", 28),
                Node("ShopItemList", At(0, 50, 1130, 560),
                     {{{"type", "GridLayoutGroup"}, {"cellSize", {150, 130}}, {"spacing", {10, 10}},
                       {"constraint", "FixedColumnCount"}, {"constraintCount", 7}}}),
                ShopEntryPrefab(), MPShopEntryPrefab(), ShopBag(), MPShopBag(),
                Node("TrashCan", At(510, -290, 120, 80), {ImageC({0.35f, 0.12f, 0.12f, 1}), {{"type", "TrashCan"}}},
                     {Label("Label", Fill(), "Sell", 30)}),
                ButtonNode("CloseButton", At(0, -400, 480, 100), "Close", {Call("GameManager.hideItemShop")}),
                ShopDetailsPanel()},
               false, {0.03f, 0.05f, 0.11f, 1},  // opaque: the hangar below never shows through
               json::array({{{"type", "ShopManager"},
                             {"ShopItemPrefab", kShop + "/ShopItemPrefab"},
                             {"MPShopItemPrefab", kShop + "/MPShopItemPrefab"},
                             {"ShopItemList", kShop + "/ShopItemList"},
                             {"ShopItemDetailsPanel", kShop + "/ShopItemDetails"}},
                            {{"type", "ModeVisibility"},
                             {"singlePlayerOnly", {kShop + "/MoneyText", kShop + "/ShopBag", kShop + "/GoldVideoButton"}},
                             {"onlineOnly", {kShop + "/StockText", kShop + "/MPShopBag"}}}}));
}

json Hud() {
  json panels = json::array();
  // The single-player readouts: objective, gold, the mining stock and the population.
  panels.push_back(Node(
      "ScorePanel", Fill(), {},
      {Label("ObjectiveText", Pin(0, 1, 30, -20, 600, 60), "Enemies Left: 0", 40, "UpperLeft"),
       Label("GoldValue", Pin(1, 1, -30, -20, 400, 60), "100", 40, "UpperRight", kAccent),
       Label("MineralText", Pin(1, 1, -160, -130, 400, 44), "", 32, "UpperRight"),
       Label("MetalText", Pin(1, 1, -160, -175, 400, 44), "", 32, "UpperRight"),
       // The mining readouts are bare numbers: their names stand to their left.
       Label("MineralCaption", Pin(1, 1, -300, -130, 200, 44), "Mineral", 32, "UpperRight"),
       Label("MetalCaption", Pin(1, 1, -300, -175, 200, 44), "Metal", 32, "UpperRight"),
       Label("PopDisplay", Pin(1, 1, -160, -220, 400, 44), "", 32, "UpperRight"),
       ButtonNode("MissionInfoButton", Pin(0.5f, 1, 0, -20, 90, 70), "?",
                  {Call("GameManager.showInGameMissionPanel")})},
      false));
  const std::string pp = "Canvas/PlayerPanel";
  panels.push_back(Node(
      "PlayerPanel", Fill(),
      {MusicChanger(kBattleTheme), {{"type", "ModeVisibility"}, {"onlineOnly", {pp + "/BagButtons"}}}},
      {Node("Reticle", At(0, 0, 96, 96), {ImageC({1, 1, 1, 0.55f}, "sprites/ui/sight.png", false)}, {},
            false),
       Joystick("LeftJoystick", 0, 60), Joystick("RightJoystick", 1, -60),
       Node("Bars", Pin(0, 1, 30, -90, 480, 150), {},
            {Bar("HealthBar", Pin(0, 1, 0, 0, 480, 40), pp + "/Bars", "HULL", kHealth, 100),
             Bar("EnergyBar", Pin(0, 1, 0, -52, 480, 40), pp + "/Bars", "ENERGY", kEnergy, 100),
             Bar("ThrustBar", Pin(0, 1, 0, -104, 480, 40), pp + "/Bars", "THRUST", kThrust, 0)}),
       Node("AbilityButtons", Pin(1, 0, -460, 80, 300, 320), {},
            {HoldButton("FirstSkillButton", At(-100, 110, 120, 120), "skill", "1"),
             HoldButton("SecondSkillButton", At(0, 0, 120, 120), "skill", "2"),
             HoldButton("ThirdSkillButton", At(100, -110, 120, 120), "skill", "3")}),
       HoldButton("AfterBurnerButton", Pin(0, 0, 460, 70, 140, 140), "afterburner", "Space"),
       // The roll buttons sit between the stick (up to 420) and the kill feed's fixed rows, whose
       // lowest edge is 360 px from the top: at 720p that is 540 units up.
       HoldButton("RollLeftButton", Pin(0, 0, 75, 432, 100, 100), "roll_left", "Q"),
       HoldButton("RollRightButton", Pin(0, 0, 315, 432, 100, 100), "roll_right", "E"),
       HoldButton("RepairButton", Pin(1, 0, -315, 432, 100, 100), "repair", "R", "0"),
       HoldButton("RechargeButton", Pin(1, 0, -75, 432, 100, 100), "recharge", "F", "0"),
       ButtonNode("ShopButton", Pin(0.5f, 0, 0, 60, 260, 90), "Shop", {Call("GameManager.ShowShopBag")},
                  kButton, 36),
       BagButtons(),
       ButtonNode("PauseButton", Pin(1, 1, -30, -100, 110, 90), "II", {Call("GameManager.PauseGame")}),
       ButtonNode("MapButton", Pin(1, 1, -30, -200, 110, 90), "Map", {Call("PlayerGUIRef.OpenMap", "", "Canvas")})},
      false));
  // The online match's readouts: team lives, capture points and the capturable planets. Both
  // panels show at once in a match, so they stack under the mission-info button: lives first,
  // then the capture row.
  panels.push_back(Node("PilotsPanel", Fill(), {},
                        {Label("Title", Pin(0.5f, 1, 0, -100, 600, 44), "Pilots", 32),
                         Label("BlueText", Pin(0.5f, 1, -160, -100, 200, 44), "", 40, "MiddleCenter", kTeam1, true),
                         Label("RedText", Pin(0.5f, 1, 160, -100, 200, 44), "", 40, "MiddleCenter", kTeam2, true)},
                        false));
  const std::string cp = "Canvas/CapturePanel";
  json capture = json::array(
      {Label("Title", Pin(0.5f, 1, 0, -155, 600, 44), "Capture points", 32),
       // Clear of the hull, energy and thrust bars at the top left.
       Bar("BlueCaptureSlider", Pin(0.5f, 1, -235, -205, 400, 32), cp, "", kTeam1, 0),
       Bar("RedCaptureSlider", Pin(0.5f, 1, 235, -205, 400, 32), cp, "", kTeam2, 0)});
  for (int i = 0; i < 3; ++i)
    capture.push_back(Node("Planet" + std::to_string(i + 1), Pin(0.5f, 1, -90.0f + 90 * i, -250, 60, 60),
                           {ImageC(kWhite, "sprites/ui/disc.png", false)}));
  panels.push_back(Node("CapturePanel", Fill(), {}, capture, false));
  // The online end screens and the teleport map.
  // The end of a match: the way out is on the screen itself.
  for (const auto& [name, title, color] : {std::tuple{"MatchVictory", "Victory", Color{0, 0.1f, 0.3f, 0.7f}},
                                           std::tuple{"MatchDefeat", "Defeat", Color{0.3f, 0, 0, 0.7f}}})
    panels.push_back(Panel(name,
                           {Title(title, 200, 110),
                            ButtonNode("LeaveButton", At(0, -300, 520, 100), "Leave match",
                                       {Call("GameManager.RestartMPGame")}, {0.15f, 0.5f, 0.25f, 1})},
                           false, color));
  panels.push_back(Panel("TeleportMap",
                         {Title("Teleport", 420),
                          ButtonNode("BaseButton", At(0, 60, 480, 100), "Home base",
                                     {Call("TeleportMapChooser.GoToBase", "", "Canvas/TeleportMap")}),
                          ButtonNode("CloseButton", At(0, -400, 480, 100), "Close",
                                     {Call("PlayerGUIRef.CloseMap", "", "Canvas")})},
                         false, kPanel, json::array({{{"type", "TeleportMapChooser"}}})));
  panels.push_back(Panel("IngameMissionPanel",
                         {Label("Text", At(0, 60, 1100, 300), "Destroy every enemy target.", 44),
                          ButtonNode("CloseButton", At(0, -200, 360, 90), "Close",
                                     {Call("GameManager.hideInGameMissionPanel")})}));
  panels.push_back(Panel("PausePanel",
                         {Title("Paused", 330),
                          ButtonNode("ContinueButton", At(0, 170, 560, 100), "Continue",
                                     {Call("GameManager.ContinueGame")}, {0.15f, 0.5f, 0.25f, 1}),
                          ButtonNode("OptionsButton", At(-145, 50, 270, 100), "Options",
                                     {Call("PauseMenu.ShowOptions")}),
                          ButtonNode("HelpButton", At(145, 50, 270, 100), "Keys ?",
                                     {Call("PauseMenu.ShowHelp")}),
                          ButtonNode("AbandonButton", At(0, -70, 560, 100), "Abandon mission",
                                     {Call("PauseMenu.AbandonMission")}),
                          Label("AbandonHint", At(0, -150, 1000, 50),
                                "Back to the level map; nothing of this mission is kept.", 30,
                                "MiddleCenter", {0.75f, 0.78f, 0.85f, 1}),
                          ButtonNode("QuitButton", At(0, -250, 560, 100), "Quit",
                                     {Call("PauseMenu.AskQuit")}, {0.35f, 0.12f, 0.12f, 1})}));
  panels.push_back(Panel("VictoryPanel",
                         {Title("Mission complete", 220, 90),
                          Label("RewardText", At(0, 60, 1000, 90), "Reward: 0 Gold", 56,
                                "MiddleCenter", kAccent, true),
                          ButtonNode("ContinueButton", At(0, -160, 520, 100), "Continue",
                                     {Call("GameManager.RestartGame")}, {0.15f, 0.5f, 0.25f, 1})}));
  panels.push_back(Panel("GameOverPanel",
                         {Title("Mission failed", 220, 90),
                          ButtonNode("RetryButton", At(0, -100, 520, 100), "Back to the map",
                                     {Call("GameManager.RestartGame")})}));
  panels.push_back(Node(
      "MenuMusic", Fill(),
      {},
      {Panel("InventoryPanel",
             {Title("Hangar", 440),
              Label("GoldText", Pin(1, 1, -40, -40, 500, 70), "100 G", 48, "UpperRight", kAccent),
              // Online the shop charges the ship's stock, not gold: the hangar shows that instead.
              Node("StockText", Pin(1, 1, -40, -40, 560, 70),
                   {TextC("", 36, "UpperRight", kAccent, false), {{"type", "ResourceStockText"}}}, {}, false),
              Label("Hint", At(0, 355, 1100, 50), "Drag items between your ship and the bag, or tap one.", 30),
              EquipmentPanel(), BagPanel(), MPBagPanel(),
              ButtonNode("ShopButton", At(-300, -370, 480, 100), "Shop",
                         {Call("GameManager.showItemShop")}),
              ButtonNode("ResumeButton", At(300, -370, 480, 100), "Launch",
                         {Call("GameManager.ResumeGame")}, {0.15f, 0.5f, 0.25f, 1}),
              DetailsPanel()},
             false, kPanel,
             // The saved bag is not for an online match: its items are not the match's.
             json::array({{{"type", "ModeVisibility"},
                           {"singlePlayerOnly", {kHangar + "/BagPanel", kHangar + "/GoldText"}},
                           {"onlineOnly", {kHangar + "/MPBagPanel", kHangar + "/StockText"}}}})),
       ShopPanel()}));
  // The notice box; the component stays off the box so hiding the box keeps it running. Narrow
  // enough to keep off the flight bars and the readouts in the top corners from 16:9 on.
  panels.push_back(Node(
      "Notice", Pin(0.5f, 1, 0, -140, 800, 100),
      {{{"type", "SystemMessage"},
        {"systemText", "Canvas/Notice/Box/Text"},
        {"bgPanel", "Canvas/Notice/Box"}}},
      // It only tells: taps go through it to what it covers.
      {Node("Box", Fill(), {ImageC({0, 0, 0, 0.7f}, "", false)},
            {Label("Text", Fill(), "", 36, "MiddleCenter")}, false)}));
  panels.push_back(Panel("QuitConfirm",
                         {Node("Box", At(0, 0, 900, 420), {ImageC({0.08f, 0.1f, 0.2f, 1})},
                               {Label("Question", At(0, 90, 800, 120), "Quit Zeph?", 72,
                                      "MiddleCenter", kWhite, true),
                                ButtonNode("YesButton", At(-200, -100, 320, 100), "Yes",
                                           {Call("QuitConfirm.Yes")}, {0.35f, 0.12f, 0.12f, 1}),
                                ButtonNode("NoButton", At(200, -100, 320, 100), "No",
                                           {Call("QuitConfirm.No")})})},
                         false, {0, 0, 0, 0.6f}));
  return panels;
}

// The display and the controls live on the canvas root, which is always active: both publish
// themselves when the scene wakes, though the panels they point into start hidden.
json PlayerGuiRefC() {
  const std::string c = "Canvas/";
  const std::string bars = c + "PlayerPanel/Bars/";
  json planets = json::array();
  for (int i = 0; i < 3; ++i) planets.push_back(c + "CapturePanel/Planet" + std::to_string(i + 1));
  return {{"type", "PlayerGUIRef"},
          {"Victory", c + "MatchVictory"},
          {"Defeat", c + "MatchDefeat"},
          {"TeleportMap", c + "TeleportMap"},
          {"thrustSlider", bars + "ThrustBar"},
          {"thrustImage", bars + "ThrustBar/FillArea/Fill"},
          {"healthSlider", bars + "HealthBar"},
          {"healthImage", bars + "HealthBar/FillArea/Fill"},
          {"energySlider", bars + "EnergyBar"},
          {"energyImage", bars + "EnergyBar/FillArea/Fill"},
          {"goldText", c + "MenuMusic/InventoryPanel/GoldText"},
          {"UIgoldText", c + "ScorePanel/GoldValue"},
          {"RewardgoldText", c + "VictoryPanel/RewardText"},
          {"mineralText", c + "ScorePanel/MineralText"},
          {"metalText", c + "ScorePanel/MetalText"},
          {"popDisplay", c + "ScorePanel/PopDisplay"},
          {"objectiveText", c + "ScorePanel/ObjectiveText"},
          {"blueText", c + "PilotsPanel/BlueText"},
          {"redText", c + "PilotsPanel/RedText"},
          {"blueCaptureSlider", c + "CapturePanel/BlueCaptureSlider"},
          {"redCaptureSlider", c + "CapturePanel/RedCaptureSlider"},
          {"planetsImage", planets},
          {"teamColor", {Col({0.8f, 0.8f, 0.8f, 1}), Col(kTeam1), Col(kTeam2)}},
          {"ShopButton", c + "PlayerPanel/ShopButton"}};
}

json ZephInputC() {
  const std::string p = "Canvas/PlayerPanel/";
  return {{"type", "ZephInput"},
          {"LeftJoystick", p + "LeftJoystick"},
          {"RightJoystick", p + "RightJoystick"},
          {"RLButton", p + "RollLeftButton"},
          {"RRButton", p + "RollRightButton"},
          {"afterBurnerButton", p + "AfterBurnerButton"},
          {"FirstSkillButton", p + "AbilityButtons/FirstSkillButton"},
          {"SecondSkillButton", p + "AbilityButtons/SecondSkillButton"},
          {"ThirdSkillButton", p + "AbilityButtons/ThirdSkillButton"},
          {"RepairButton", p + "RepairButton"},
          {"RechargeButton", p + "RechargeButton"}};
}

json CanvasRoot() {
  json children = json::array({StartMenu(), PolicyPanel(), LevelSelectPanel(), MissionPanel()});
  for (auto& p : OnlineMenus()) children.push_back(p);
  for (auto& p : Hud()) children.push_back(p);
  return Node("Canvas", Fill(),
              {{{"type", "Canvas"},
                {"sortOrder", 0},
                {"scaleMode", "Expand"},
                {"referenceResolution", V2(kSafeWidth, 1080)}},
               PlayerGuiRefC(), ZephInputC(), {{"type", "KillFeed"}},
               // The music: the panels' changers pick the loop (menus, level map, in a mission).
               {{"type", "AudioSource"}, {"loop", true}, {"playOnAwake", false}},
               {{"type", "AudioManager"},
                {"introSounds", {"audio/menu_theme.wav", "audio/level_map.wav", "audio/battle_theme.wav"}}}},
              children);
}

// The online messages' canvas: its vertical layout is padded when a match starts.
// The chat: the history in a scroll view, the line being typed and Send. Over the lobby and a match's
// hangar and shop it sits left of the middle, beside their rows; while the HUD shows, on the right, below the pause and map buttons and above the
// repair and recharge buttons: clear of every HUD control at any width, and of the kill feed's column,
// which reaches half-way down a screen 720 pixels high.
const RectSpec kChatLobbyPlace = Pin(0, 0.5f, 10, 20, 360, 210);
const RectSpec kChatMatchPlace = Pin(1, 1, -150, -300, 360, 210);
json ChatWindowNode() {
  const std::string p = "MessageCanvas/ChatWindow/";
  json history = Node(
      "History", Pin(0.5f, 1, 0, -10, 340, 124),
      {ImageC({0, 0, 0, 0.35f}),
       {{"type", "ScrollRect"}, {"content", p + "History/Viewport/Content"}, {"viewport", p + "History/Viewport"},
        {"horizontal", false}, {"vertical", true}, {"movementType", "Clamped"}}},
      {Node("Viewport", Fill(), {ImageC({0, 0, 0, 0.01f}), {{"type", "RectMask2D"}}},
            {Node("Content", {0, 1, 1, 1, 0.5f, 1, 0, 0, 0, 124},
                  {{{"type", "VerticalLayoutGroup"}, {"padding", {{"left", 6}, {"right", 6}, {"top", 4}, {"bottom", 4}}}},
                   {{"type", "ContentSizeFitter"}, {"verticalFit", "PreferredSize"}}},
                  {Node("HistoryText", At(0, 0, 328, 30), {TextC("", 22, "UpperLeft")})})})});
  json field = Node("ChatField", Pin(0, 0, 10, 10, 250, 56),
                    {ImageC({0.9f, 0.92f, 1, 1}),
                     {{"type", "InputField"}, {"characterLimit", 120}, {"textComponent", p + "ChatField/Text"},
                      {"placeholder", p + "ChatField/Placeholder"}}},
                    {Label("Text", Fill(), "", 24, "MiddleLeft", {0.05f, 0.05f, 0.1f, 1}),
                     Label("Placeholder", Fill(), "Say something", 24, "MiddleLeft", {0.4f, 0.4f, 0.5f, 1})});
  json send = ButtonNode("SendButton", Pin(1, 0, -10, 10, 80, 56), "Send",
                         {Call("ZephChatWindow.OnSend", "", "MessageCanvas/ChatWindow")}, kButton, 22);
  return Node("ChatWindow", kChatLobbyPlace,
              {ImageC({0.03f, 0.05f, 0.11f, 0.75f}),
               {{"type", "ZephChatWindow"},
                {"chatMessage", p + "ChatField"},
                {"chatHistory", p + "History/Viewport/Content/HistoryText"},
                {"scrollbar", p + "History"},
                {"ChatCanvasInGame", "MessageCanvas/Messages"},
                {"ChatCanvasLobby", "Canvas/MPLobbyPanel/ChatLines"},
                {"chatMessagePrefab", "MessageCanvas/ChatLinePrototype"},
                {"lobbyPlace", "MessageCanvas/ChatLobbyPlace"},
                {"matchPlace", "MessageCanvas/ChatMatchPlace"},
                {"hud", "Canvas/PlayerPanel"}}},
              {history, field, send}, false);
}

json MessageCanvas() {
  return {{"name", "MessageCanvas"},
          {"components",
           {RectT(Fill()), {{"type", "Canvas"},
             {"sortOrder", 5},
             {"scaleMode", "Expand"},
             {"referenceResolution", V2(kSafeWidth, 1080)}}}},
          {"children",
           {Node("Messages", Fill(),
                 {{{"type", "VerticalLayoutGroup"},
                   {"padding", {{"left", 10}, {"right", 10}, {"top", 10}, {"bottom", 10}}}}}),
            ChatWindowNode(), Node("ChatLobbyPlace", kChatLobbyPlace), Node("ChatMatchPlace", kChatMatchPlace),
            Node("ChatLinePrototype", At(0, 0, 1100, 40), {TextC("", 30, "MiddleLeft")}, {}, false)}}};
}

// ---------------------------------------------------------------- world objects

json Camera(const std::string& name, json pos, json rot, float depth, bool enabled,
            bool listener = false, const std::string& tag = "") {
  json comps = json::array({{{"type", "Camera"}, {"depth", depth}, {"enabled", enabled}}});
  if (listener) comps.push_back({{"type", "AudioListener"}, {"enabled", false}});
  json n = {{"name", name}, {"position", pos}, {"rotation", rot}, {"components", comps}};
  if (!tag.empty()) n["tag"] = tag;
  return n;
}

json SpawnPoint(const std::string& name, float x, float y, float z, float yaw) {
  return {{"name", name}, {"position", {x, y, z}}, {"rotation", {0.0f, yaw, 0.0f}}};
}

json HudControlsC() {
  const std::string p = "Canvas/PlayerPanel/";
  json touch = json::array();
  for (const char* n : {"LeftJoystick", "RightJoystick", "AbilityButtons", "AfterBurnerButton", "RollLeftButton",
                        "RollRightButton", "RepairButton", "RechargeButton"})
    touch.push_back(p + n);
  return {{"type", "HudControls"},
          {"touchControls", touch},
          {"skillButtons", p + "AbilityButtons"},
          {"aimStick", p + "RightJoystick"},
          {"afterBurnerButton", p + "AfterBurnerButton"},
          {"repairButton", p + "RepairButton"},
          {"rechargeButton", p + "RechargeButton"},
          {"reticle", p + "Reticle"}};
}

json GameManagerNode() {
  const std::string c = "Canvas/";
  return {{"name", "GameManager"},
          {"components",
           {{{"type", "QuitConfirm"},
             {"panel", c + "QuitConfirm"},
             {"yesButton", c + "QuitConfirm/Box/YesButton"}},
            {{"type", "PauseMenu"}},
            HudControlsC(),
            {{"type", "MasterServerClient"}},
            {{"type", "SignallingClient"}},
            {{"type", "SelfHostedPlay"},
             {"listStatus", c + "MPPanel/ListStatus"},
             {"connectStatus", c + "ConnectingPanel/SelfHostedStatus"}},
            {{"type", "GameManager"},
             {"playerName", c + "MPPanel/NameField"},
             {"VESKplayerName", c + "VESKMPPanel/NameField"},
             {"roomName", c + "CreateGameDialog/RoomField"},
             {"EarthPrefab", "Earth"},
             {"PlanetSP", "PlanetSP"},
             {"PlayerPrefabMP", "PlayerShip"},
             {"Planets", "Planets"},
             {"firstCrate", "FirstCrate"},
             {"startCanvas", c + "StartCanvas"},
             {"MessageCanvas", "MessageCanvas"},
             {"startScene", "StartScene"},
             {"MPPanel", c + "MPPanel"},
             {"VESKMPPanel", c + "VESKMPPanel"},
             {"MPLobbyPanel", c + "MPLobbyPanel"},
             {"ConnectingPanel", c + "ConnectingPanel"},
             {"HeroSelectPanel", c + "HeroSelectPanel"},
             {"CreateGameDialog", c + "CreateGameDialog"},
             {"MPRoomList", c + "MPPanel/ServerList/Viewport/MPRoomList"},
             {"MPRoomButton", c + "MPPanel/MPRoomButton"},
             {"gameOverPanel", c + "GameOverPanel"},
             {"victoryPanel", c + "VictoryPanel"},
             {"pausePanel", c + "PausePanel"},
             {"levelSelectPanel", c + "LevelSelectPanel"},
             {"missionPanel", c + "MissionPanel"},
             {"ingamemissionPanel", c + "IngameMissionPanel"},
             {"policyPanel", c + "PolicyPanel"},
             {"scorePanel", c + "ScorePanel"},
             {"playerPanel", c + "PlayerPanel"},
             {"inventoryPanel", c + "MenuMusic/InventoryPanel"},
             {"itemShopPanel", c + "MenuMusic/ItemShopPanel"},
             {"pilotsPanel", c + "PilotsPanel"},
             {"capturePanel", c + "CapturePanel"},
             {"leftJoystick", c + "PlayerPanel/LeftJoystick"},
             {"rightJoystick", c + "PlayerPanel/RightJoystick"},
             {"abilityButtons", c + "PlayerPanel/AbilityButtons"},
             {"PlayerCamera", "CameraAnchor/PlayerCamera"},
             {"SkyCamera", "SkyCamera"},
             {"ArrowCamera", "CameraAnchor/ArrowCamera"},
             {"GUICamera", "GUICamera"},
             {"Daylight", "Daylight"}}}}};
}

json WorldObjects() {
  json objects = json::array();
  objects.push_back(GameManagerNode());
  // The sun follows the local clock; the night zone rides with it on the planet's far side, where
  // a ship inside it sees the daylight switched off.
  objects.push_back({{"name", "Daylight"},
                     {"rotation", {60.0f, 160.0f, 0.0f}},
                     {"components", {{{"type", "Light"}, {"intensity", 0.6}},
                                     {{"type", "timeLight"}, {"earthGO", "Planets"}}}},
                     {"children",
                      {{{"name", "NightSide"},
                        {"tag", "NightSide"},
                        {"position", {0.0f, 0.0f, 400.0f}},
                        {"components", {{{"type", "SphereCollider"}, {"radius", 390}, {"isTrigger", true}}}}}}}});
  objects.push_back({{"name", "PlanetSP"}});
  objects.push_back({{"name", "Planets"},
                     {"active", false},
                     {"children", {{{"template", "Earth"}, {"name", "MatchPlanet"}},
                                   // Both teams' bases, the capture beacons, deposits and refineries.
                                   {{"template", "OnlineBases"}},
                                   // A gate ahead of each team's base jumps to the other base.
                                   {{"template", "MatchWarpGates"}, {"name", "MatchWarpGates"}}}}});
  objects.push_back(SpawnPoint("StorySpawnpoint", 0, 80, 0, 0));
  // The online match's state: a scene view of the room, so the master client runs it.
  objects.push_back({{"name", "MatchState"},
                     {"components",
                      {{{"type", "NetView"}, {"viewID", 3}, {"synchronization", "UnreliableOnChange"}},
                       {{"type", "MPGameManager"}, {"Lives", 3}}, {{"type", "SlotBots"}}}}});
  // Team spawn points, by slot (0..5) and by place in the team (0..2): both namings find one.
  for (int team = 1; team <= 2; ++team) {
    for (int slot = 0; slot < 6; ++slot) {
      const float angle = (team == 1 ? 0.0f : 180.0f) + (slot % 3 - 1) * 12.0f;
      const float r = Scalar::Deg2Rad * angle;
      objects.push_back(SpawnPoint("T" + std::to_string(team) + "Spawnpoint" + std::to_string(slot),
                                   80 * std::sin(r), 10, 80 * std::cos(r), angle + 90));
    }
  }
  // The chase view: the anchor glides after the ship's camera target (the ship's set-up points
  // it there); it starts where that target is on a ship at "StorySpawnpoint".
  objects.push_back({{"name", "CameraAnchor"},
                     {"position", {0.0f, 88.0f, -22.0f}},
                     {"components", {{{"type", "SmoothFollow"}, {"offset", {0.0f, 0.0f, 0.0f}}, {"smoothness", 0.3}, {"rotationSmoothness", 4}}}},
                     {"children",
                      {Camera("PlayerCamera", {0.0f, 0.0f, 0.0f}, {12.0f, 0.0f, 0.0f}, 1, false, true, "MainCamera"),
                       Camera("ArrowCamera", {0.0f, 0.0f, 0.0f}, {12.0f, 0.0f, 0.0f}, 2, false)}}});
  // Where the local ship's set-up puts the anchor before it starts following (2 s later): team 1
  // (every single-player ship) right behind "StorySpawnpoint", team 2 out beyond its spawn points.
  objects.push_back({{"name", "TeamCamera1"}, {"position", {0.0f, 88.0f, -22.0f}}, {"rotation", {0.0f, 0.0f, 0.0f}}});
  objects.push_back({{"name", "TeamCamera2"}, {"position", {0.0f, 30.0f, -125.0f}}, {"rotation", {0.0f, 0.0f, 0.0f}}});
  // Each team's base arrival point, its first child the camera point of that base: a ship
  // returning to base is set down there (team 1 where the story ship starts).
  objects.push_back({{"name", "WarpAreaTeam1"},
                     {"position", {0.0f, 80.0f, 0.0f}},
                     {"rotation", {0.0f, 0.0f, 0.0f}},
                     {"children", {{{"name", "BaseCamera1"}, {"position", {0.0f, 8.0f, -22.0f}}}}}});
  objects.push_back({{"name", "WarpAreaTeam2"},
                     {"position", {0.0f, 10.0f, -80.0f}},
                     {"rotation", {-82.87f, 0.0f, 0.0f}},
                     {"children", {{{"name", "BaseCamera2"}, {"position", {0.0f, 8.0f, -22.0f}}}}}});
  objects.push_back(Camera("SkyCamera", {0.0f, 260.0f, 0.0f}, {90.0f, 0.0f, 0.0f}, 0, false));
  objects.push_back(Camera("GUICamera", {0.0f, 40.0f, -220.0f}, {8.0f, 0.0f, 0.0f}, 3, true));
  // Behind the menus: a distant planet and the crate of the first consent.
  objects.push_back({{"name", "StartScene"},
                     {"position", {0.0f, 0.0f, 40.0f}},
                     {"components",
                      {{{"type", "MeshFilter"},
                        {"mesh", "Planet"},
                        {"planet", {{"radius", 60}, {"seed", 3}, {"subdivisions", 4}}}},
                       {{"type", "MeshRenderer"}},
                       {{"type", "rotatePlanet"}, {"speedY", 3}}}}});
  // Spoken announcements are made through the object of this name.
  objects.push_back({{"name", "TTS"}, {"components", {{{"type", "TextToSpeech"}}}}});
  objects.push_back({{"name", "FirstCrate"},
                     {"active", false},
                     {"position", {6.0f, 78.0f, 20.0f}},
                     {"scale", {2.0f, 2.0f, 2.0f}},
                     {"components",
                      {{{"type", "MeshFilter"}, {"mesh", "Box"}},
                       {{"type", "MeshRenderer"}, {"material", {{"color", Col(kAccent)}}}}}}});
  return objects;
}

}  // namespace

// ---------------------------------------------------------------- the document

nlohmann::json MainSceneDocument() {
  json objects = WorldObjects();
  objects.push_back(CanvasRoot());
  objects.push_back(MessageCanvas());
  return {{"objects", objects}};
}

}  // namespace zeph::content
