// The main scene, written as a document in code: the menus and the level map repeat the same
// few widget shapes many times, and every reference between them is a path that a loop can
// build. The result is an ordinary scene document (see platform/engine/document.h); `zeph
// --dump-scene MainScene` prints it.
//
// Sections: widget helpers · menus · level map · in-game HUD · world objects · the document.
#include <cmath>
#include <string>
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

json ButtonNode(const std::string& name, const RectSpec& rect, const std::string& label,
                json calls, Color color = kButton, float fontSize = 40) {
  return Node(name, rect,
              {ImageC(color, "sprites/ui/button.png"),
               {{"type", "Button"}, {"onClick", calls}}},
              {Label("Label", Fill(), label, fontSize, "MiddleCenter", kWhite, true)});
}

json Panel(const std::string& name, json children, bool active = false, Color bg = kPanel,
           json extra = json::array()) {
  json comps = json::array({ImageC(bg)});
  for (auto& c : extra) comps.push_back(c);
  return Node(name, Fill(), comps, children, active);
}

json Title(const std::string& text, float y = 420, float size = 72) {
  return Label("Title", At(0, y, 1600, 120), text, size, "MiddleCenter", kWhite, true);
}

// ---------------------------------------------------------------- menus

json StartMenu() {
  return Panel("StartCanvas",
               {Label("Title", At(0, 300, 1400, 220), "ZEPH", 180, "MiddleCenter", kAccent, true),
                Label("Subtitle", At(0, 170, 1400, 60), "Space combat over a small planet", 40),
                ButtonNode("SinglePlayerButton", At(0, 40, 560, 100), "Single Player",
                           {Call("GameManager.StartSPGame")}),
                ButtonNode("OnlineButton", At(0, -80, 560, 100), "Online",
                           {Call("GameManager.StartOnlineGame")}),
                ButtonNode("SelfHostedButton", At(0, -200, 560, 100), "Self-hosted",
                           {Call("GameManager.StartMPGame")}),
                ButtonNode("QuitButton", At(0, -320, 560, 100), "Quit", {Call("GameManager.Quit")},
                           {0.35f, 0.12f, 0.12f, 1}),
                Node("Version", Pin(1, 0, -30, 20, 300, 50),
                     {TextC("v", 30, "LowerRight"), {{"type", "SetVersion"}}})},
               true, {0.02f, 0.03f, 0.08f, 0.6f});
}

json PolicyPanel() {
  return Panel(
      "PolicyPanel",
      {Title("Privacy policy"),
       Label("Text", At(0, 60, 1300, 480),
             "Zeph keeps your progress, gold and items on this device only. Online play sends "
             "your nickname and your ship's moves to the game server you join. Please read the "
             "privacy policy before you play.",
             40, "MiddleCenter"),
       ButtonNode("ReadPolicyButton", At(-330, -300, 600, 100), "Read the policy",
                  {Call("GameManager.showPolicyOnBrowser")}),
       ButtonNode("AgreeButton", At(330, -300, 600, 100), "I agree",
                  {Call("GameManager.policyAgreed")}, {0.15f, 0.5f, 0.25f, 1})});
}

json InputNode(const std::string& panel, const std::string& name, float y, const std::string& hint) {
  const std::string path = "Canvas/" + panel + "/" + name;
  return Node(name, At(0, y, 800, 90),
              {ImageC({0.9f, 0.92f, 1, 1}),
               {{"type", "InputField"},
                {"characterLimit", 24},
                {"textComponent", path + "/Text"},
                {"placeholder", path + "/Placeholder"}}},
              {Label("Text", Fill(), "", 36, "MiddleLeft", {0.05f, 0.05f, 0.1f, 1}),
               Label("Placeholder", Fill(), hint, 36, "MiddleLeft", {0.4f, 0.4f, 0.5f, 1})});
}

json OnlineMenus() {
  json panels = json::array();
  panels.push_back(Panel("VESKMPPanel",
                         {Title("Online"), InputNode("VESKMPPanel", "NameField", 120, "Your name"),
                          InputNode("VESKMPPanel", "RoomField", 0, "Room name"),
                          Label("Status", At(0, -120, 1200, 60), "Join a room or create one", 34),
                          ButtonNode("BackButton", At(0, -330, 480, 100), "Back",
                                     {Call("GameManager.ShowStartMenu")})}));
  panels.push_back(Panel("MPPanel",
                         {Title("Self-hosted games"), InputNode("MPPanel", "NameField", 120, "Your name"),
                          Label("ServerList", At(0, -60, 1200, 200), "No servers found yet", 34),
                          ButtonNode("BackButton", At(0, -330, 480, 100), "Back",
                                     {Call("GameManager.ShowStartMenu")})}));
  for (const char* name : {"MPLobbyPanel", "ConnectingPanel", "HeroSelectPanel", "CreateGameDialog"})
    panels.push_back(Panel(name, {Title(name)}));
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
      {ImageC(kButton, "sprites/ui/level_button.png"),
       {{"type", "Button"}},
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
       Node("Unlocker", At(0, -110, 300, 60), {ImageC({0.2f, 0.2f, 0.25f, 0.95f})},
            {Label("Label", Fill(), "Locked: win the mission before", 22)}, false)});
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
      "LevelScroll", At(0, 10, 1400, 760),
      {ImageC({0.3f, 0.38f, 0.62f, 1}, "sprites/ui/level_map.png"),
       {{"type", "ScrollRect"},
        {"content", content},
        {"viewport", "Canvas/LevelSelectPanel/LevelScroll/Viewport"},
        {"horizontal", false},
        {"vertical", true},
        {"movementType", "Clamped"}}},
      {Node("Viewport", Fill(), {ImageC({0, 0, 0, 0.01f}), {{"type", "RectMask2D"}}},
            {Node("Content", {0.5f, 1, 0.5f, 1, 0.5f, 1, 0, 0, 1400, contentHeight}, {},
                  buttons)})});

  return Panel(
      "LevelSelectPanel",
      {Title("Choose a mission", 470, 64), scroll,
       ButtonNode("BackButton", At(-560, -460, 360, 90), "Back", {Call("GameManager.ShowStartMenu")}),
       ButtonNode("BriefingButton", At(0, -460, 420, 90), "Briefing",
                  {Call("GameManager.showMissionDetails")}),
       ButtonNode("StartButton", At(560, -460, 360, 90), "Start",
                  {Call("LevelSelect.StartGame", "", "Canvas/LevelSelectPanel")},
                  {0.15f, 0.5f, 0.25f, 1}),
       Node("Halo", At(0, 0, 200, 200), {ImageC(kAccent, "sprites/ui/halo.png", false)}, {}, false)},
      false, kPanel,
      {{{"type", "LevelSelect"},
        {"gameManager", "GameManager"},
        {"levelPanel", content},
        {"scrollRect", "Canvas/LevelSelectPanel/LevelScroll"},
        {"halo", "Canvas/LevelSelectPanel/Halo"}}});
}

json MissionPanel() {
  return Panel("MissionPanel",
               {Title("Mission briefing", 440, 64),
                Node("MissionImage", At(-420, 40, 768, 432), {ImageC(kWhite)}),
                Label("MissionText", At(430, 40, 760, 520), "", 38, "UpperLeft"),
                ButtonNode("BackButton", At(0, -400, 480, 100), "Level map",
                           {Call("GameManager.showLevelSelect")})},
               false, kPanel,
               {{{"type", "MissionBriefing"},
                 {"missionText", "Canvas/MissionPanel/MissionText"},
                 {"missionImage", "Canvas/MissionPanel/MissionImage"}}});
}

// ---------------------------------------------------------------- in-game HUD

json Joystick(const std::string& name, float ax, float x) {
  const std::string path = "Canvas/PlayerPanel/" + name;
  return Node(name, Pin(ax, 0, x, 60, 360, 360),
              {ImageC({1, 1, 1, 0.25f}, "sprites/ui/joystick_area.png"),
               {{"type", "Joystick"}, {"handle", path + "/Handle"}, {"deadZone", 0.1}}},
              {Node("Handle", At(0, 0, 150, 150), {ImageC({1, 1, 1, 0.8f}, "sprites/ui/joystick_knob.png", false)})});
}

json Hud() {
  json panels = json::array();
  panels.push_back(Node(
      "ScorePanel", Fill(), {},
      {Label("ObjectiveText", Pin(0, 1, 30, -20, 600, 60), "Enemies Left: 0", 40, "UpperLeft"),
       Label("GoldValue", Pin(1, 1, -30, -20, 400, 60), "100", 40, "UpperRight", kAccent),
       ButtonNode("MissionInfoButton", Pin(0.5f, 1, 0, -20, 90, 70), "?",
                  {Call("GameManager.showInGameMissionPanel")})},
      false));
  panels.push_back(Node(
      "PlayerPanel", Fill(), {},
      {Joystick("LeftJoystick", 0, 60), Joystick("RightJoystick", 1, -60),
       Node("AbilityButtons", Pin(1, 0, -460, 80, 300, 320), {},
            {ButtonNode("Skill1", At(-100, 110, 110, 110), "1", json::array()),
             ButtonNode("Skill2", At(0, 0, 110, 110), "2", json::array()),
             ButtonNode("Skill3", At(100, -110, 110, 110), "3", json::array())}),
       ButtonNode("PauseButton", Pin(1, 1, -30, -100, 110, 90), "II", {Call("GameManager.PauseGame")})},
      false));
  panels.push_back(Panel("IngameMissionPanel",
                         {Label("Text", At(0, 60, 1200, 300), "Destroy every enemy target.", 44),
                          ButtonNode("CloseButton", At(0, -200, 360, 90), "Close",
                                     {Call("GameManager.hideInGameMissionPanel")})}));
  panels.push_back(Panel("PausePanel",
                         {Title("Paused", 200),
                          ButtonNode("ContinueButton", At(0, 0, 520, 100), "Continue",
                                     {Call("GameManager.ContinueGame")}),
                          ButtonNode("QuitButton", At(0, -130, 520, 100), "Quit",
                                     {Call("GameManager.Quit")}, {0.35f, 0.12f, 0.12f, 1})}));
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
      {{{"type", "AudioSource"}, {"clip", "audio/menu_theme.wav"}, {"loop", true}}},
      {Panel("InventoryPanel",
             {Title("Hangar", 420),
              Label("GoldText", Pin(1, 1, -40, -40, 500, 70), "100 G", 48, "UpperRight", kAccent),
              Label("Hint", At(0, 120, 1200, 200), "Your ship is ready.", 44),
              ButtonNode("ShopButton", At(-300, -300, 480, 100), "Shop",
                         {Call("GameManager.showItemShop")}),
              ButtonNode("ResumeButton", At(300, -300, 480, 100), "Launch",
                         {Call("GameManager.ResumeGame")}, {0.15f, 0.5f, 0.25f, 1})}),
       Panel("ItemShopPanel",
             {Title("Shop", 420),
              Label("MoneyText", Pin(1, 1, -40, -40, 500, 70), "100 G", 48, "UpperRight", kAccent),
              ButtonNode("CloseButton", At(0, -400, 480, 100), "Close",
                         {Call("GameManager.hideItemShop")})})}));
  panels.push_back(Panel("PilotsPanel", {Title("Pilots", 480, 40)}, false, {0, 0, 0, 0.3f}));
  panels.push_back(Panel("CapturePanel", {Title("Capture points", 480, 40)}, false, {0, 0, 0, 0.3f}));
  // The notice box; the component stays off the box so hiding the box keeps it running.
  panels.push_back(Node(
      "Notice", Pin(0.5f, 1, 0, -140, 1000, 90),
      {{{"type", "SystemMessage"},
        {"systemText", "Canvas/Notice/Box/Text"},
        {"bgPanel", "Canvas/Notice/Box"}}},
      {Node("Box", Fill(), {ImageC({0, 0, 0, 0.7f})},
            {Label("Text", Fill(), "", 40, "MiddleCenter")}, false)}));
  return panels;
}

json CanvasRoot() {
  json children = json::array({StartMenu(), PolicyPanel(), LevelSelectPanel(), MissionPanel()});
  for (auto& p : OnlineMenus()) children.push_back(p);
  for (auto& p : Hud()) children.push_back(p);
  return Node("Canvas", Fill(),
              {{{"type", "Canvas"}, {"sortOrder", 0}, {"referenceResolution", V2(1920, 1080)}},
               {{"type", "HudTextLinks"},
                {"goldText", "Canvas/MenuMusic/InventoryPanel/GoldText"},
                {"inGameGoldText", "Canvas/ScorePanel/GoldValue"},
                {"objectiveText", "Canvas/ScorePanel/ObjectiveText"},
                {"rewardText", "Canvas/VictoryPanel/RewardText"}}},
              children);
}

// The online messages' canvas: its vertical layout is padded when a match starts.
json MessageCanvas() {
  return {{"name", "MessageCanvas"},
          {"components",
           {RectT(Fill()), {{"type", "Canvas"}, {"sortOrder", 5}}}},
          {"children",
           {Node("Messages", Fill(),
                 {{{"type", "VerticalLayoutGroup"},
                   {"padding", {{"left", 10}, {"right", 10}, {"top", 10}, {"bottom", 10}}}}})}}};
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

json GameManagerNode() {
  const std::string c = "Canvas/";
  return {{"name", "GameManager"},
          {"components",
           {{{"type", "GameManager"},
             {"playerName", c + "MPPanel/NameField"},
             {"VESKplayerName", c + "VESKMPPanel/NameField"},
             {"roomName", c + "VESKMPPanel/RoomField"},
             {"EarthPrefab", "Planet"},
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
  objects.push_back({{"name", "Daylight"},
                     {"rotation", {60.0f, 160.0f, 0.0f}},
                     {"components", {{{"type", "Light"}, {"intensity", 0.6}}}}});
  objects.push_back({{"name", "PlanetSP"}});
  objects.push_back({{"name", "Planets"},
                     {"active", false},
                     {"children", {{{"template", "Planet"}, {"name", "MatchPlanet"}}}}});
  objects.push_back(SpawnPoint("StorySpawnpoint", 0, 80, 0, 0));
  // Team spawn points, by slot (0..5) and by place in the team (0..2): both namings find one.
  for (int team = 1; team <= 2; ++team) {
    for (int slot = 0; slot < 6; ++slot) {
      const float angle = (team == 1 ? 0.0f : 180.0f) + (slot % 3 - 1) * 12.0f;
      const float r = Mathf::Deg2Rad * angle;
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
  objects.push_back(Camera("SkyCamera", {0.0f, 260.0f, 0.0f}, {90.0f, 0.0f, 0.0f}, 0, false));
  objects.push_back(Camera("GUICamera", {0.0f, 40.0f, -220.0f}, {8.0f, 0.0f, 0.0f}, 3, true));
  // Behind the menus: a distant planet and the crate of the first consent.
  objects.push_back({{"name", "StartScene"},
                     {"position", {0.0f, 0.0f, 40.0f}},
                     {"components",
                      {{{"type", "MeshFilter"},
                        {"mesh", "Planet"},
                        {"planet", {{"radius", 60}, {"seed", 3}, {"subdivisions", 4}}}},
                       {{"type", "MeshRenderer"}}}}});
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
