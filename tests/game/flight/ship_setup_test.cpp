// Ship set-up and identity: the hero model and numbers, tag, layer and colours, the name label,
// the camera set-up, and the online check — client A's ship seen on B with the right identity,
// model and animations, and on a client C that joins later through the buffered calls.
#include "game/common/game_events.h"
#include "game/common/part_interfaces.h"
#include "game/flight/ship_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/game_content.h"
#include "game/flight/cameras/smooth_follow.h"
#include "game/flight/fixed_button.h"
#include "game/common/ship_hooks.h"
#include "game/flight/model_ref.h"
#include "game/flight/third_person_input.h"
#include "game/flight/zeph_input.h"
#include "game/common/game_statics.h"
#include "game/common/item_manager.h"
#include "game/common/spacecraft.h"
#include "game/ui/player_gui_ref.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/resources.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/ui/slider.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/transform_sync.h"
#include "platform/render/components/animator.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/display.h"
#include "platform/render/components/immediate_gui.h"
#include "platform/render/components/mesh_renderer.h"
#include "platform/render/controls/control_bindings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/test_network.h"
#include "support/test_world.h"

namespace zeph {

// What the ship hands to the parts that are not built yet, as those parts will receive it.
class PartsRecorder : public Component,
                      public ShipHealthHooks,
                      public WeaponControllerHooks,
                      public StealthSkinHooks,
                      public PlayerIdentityHooks {
 public:
  int GetEnergy() const override { return energy; }
  void VeskDischarge(int amount) override { energy -= amount; }
  void SetHitCapsuleEnabled(bool) override {}
  void SetStartingValues(int h, int a, int e) override {
    health = h;
    armor = a;
    energy = e;
  }
  void SetHealthBarColor(Color c) override {
    barColor = c;
    ++barColorCalls;
  }
  void SetAttack(int mn, int mx, int crit) override {
    attackMin = mn;
    attackMax = mx;
    critical = crit;
  }
  void Disable(float) override {}
  void SetSkinModel(GameObject& model) override { skin = &model; }
  void SetIdentity(const std::string& n, int t) override {
    name = n;
    team = t;
  }
  int health = -1, armor = -1, energy = -1, attackMin = -1, attackMax = -1, critical = -1;
  Color barColor;
  int barColorCalls = 0;
  Ref<GameObject> skin;
  std::string name;
  int team = 0;
};
ZEPH_REFLECT(PartsRecorder, Component)

// A tower of the HUD with a health bar, whose power plant belongs to a team.
// A tower's power plant and health bar in one component: the team and the bar the set-up
// reaches through the TeamMember and ShipHealthHooks interfaces.
class TowerBar : public Component, public ShipHealthHooks, public TeamMember {
 public:
  int Team() const override { return plantTeam; }
  int GetEnergy() const override { return 0; }
  void VeskDischarge(int) override {}
  void SetHitCapsuleEnabled(bool) override {}
  void SetStartingValues(int, int, int) override {}
  void SetHealthBarColor(Color c) override { barColor = c; }
  int plantTeam = 1;
  Color barColor;
};
ZEPH_REFLECT(TowerBar, Component, plantTeam)

namespace {

bool Near(Color a, Color b) {
  return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f;
}

bool NearV(Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-3f; }

const Color kGreenBar = kLocalTeamHealthColor;
const Color kRedBar = kOtherTeamHealthColor;

// The player ship template with the recorder of the parts not built yet.
void RegisterTestShip(World& world) {
  std::ifstream in(world.assetRoot() + "/templates/PlayerShip.json");
  nlohmann::json doc = nlohmann::json::parse(in);
  doc["name"] = "TestShip";
  // The recorder below stands in for the ship's health, weapons, skills, stealth and pilot identity.
  nlohmann::json kept = nlohmann::json::array();
  for (auto& c : doc["components"]) {
    const std::string type = c["type"];
    if (type != "ShipHealth" && type != "WeaponController" && type != "StealthController" && type != "ZephPlayer" &&
        type != "AbilityManager")
      kept.push_back(c);
  }
  doc["components"] = kept;
  const std::string from = "PlayerShip/";
  for (auto& c : doc["components"])
    for (auto& [key, value] : c.items())
      if (value.is_string() && value.get<std::string>().rfind(from, 0) == 0)
        value = "TestShip/" + value.get<std::string>().substr(from.size());
  doc["components"].push_back({{"type", "PartsRecorder"}});
  const std::string error = world.templates().Add("TestShip", doc, "TestShip");
  ASSERT_TRUE(error.empty()) << error;
}

// The catalogs, layers, HUD and camera objects a game client has once the main scene runs.
void SetUpGameWorld(World& world, bool multiplayer) {
  World::Scope scope(world);
  content::DefineGameLayers(world);
  world.ctx<GameManagerStatics>().multiplayer = multiplayer;
  ItemManager* items = world.CreateGameObject("ItemManager")->AddComponent<ItemManager>();
  for (auto& s : Resources::LoadAll<Spacecraft>("HeroesDB", &world)) items->spacecraftsList.emplace_back(std::move(s));
  items->Publish();
  world.CreateGameObject("HUD")->AddComponent<PlayerGUIRef>();
  GameObject* anchor = world.CreateGameObject("CameraAnchor");
  anchor->AddComponent<SmoothFollow>();
  world.CreateGameObject("TeamCamera1")->transform().SetPositionAndRotation({0, 120, -40}, Quaternion::Euler(30, 0, 0));
  world.CreateGameObject("TeamCamera2")->transform().SetPositionAndRotation({0, 120, 40}, Quaternion::Euler(30, 180, 0));
  RegisterTestShip(world);
}

ThirdPersonInput* Flight(GameObject* ship) { return ship ? ship->GetComponent<ThirdPersonInput>() : nullptr; }
ShipSetup* SetupOf(GameObject* ship) { return ship ? ship->GetComponent<ShipSetup>() : nullptr; }
PartsRecorder* Parts(GameObject* ship) { return ship ? ship->GetComponent<PartsRecorder>() : nullptr; }

// ---------------------------------------------------------------- single-player

class SinglePlayerShipTest : public test::WorldTest {
 protected:
  void SetUp() override {
    SetUpGameWorld(world, false);
    ASSERT_TRUE(world.ctx<NetService>().SetOfflineMode(true));
    world.ctx<NetService>().LocalPlayer().SetCustomProperties({{"PlayerTeam", 2}});
  }
  GameObject* Spawn(const char* templ = "TestShip", int heroIndex = 0) {
    GameObject* ship = world.ctx<NetService>().Instantiate(templ, {0, 80, 0}, Quaternion::identity());
    if (ThirdPersonInput* tpi = Flight(ship)) tpi->spacecraftindex = heroIndex;
    Frames(1);
    return ship;
  }
  const Spacecraft& Hero(int i) { return *world.instance<ItemManager>()->spacecrafts().at(i); }
};

TEST_F(SinglePlayerShipTest, TheRealTemplateFliesTheSinglePlayerModel) {
  LogCapture log;
  GameObject* ship = Spawn("PlayerShip");
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(log.Warnings(), 0);
  ShipSetup* setup = SetupOf(ship);
  ASSERT_NE(setup->model(), nullptr);
  EXPECT_EQ(setup->model()->GetComponent<MeshFilter>() != nullptr, true);
  EXPECT_EQ(setup->model()->transform().parent(), &ship->transform());
  EXPECT_TRUE(log.Contains("Is this mine?... True"));
  EXPECT_EQ(world.ctx<NetService>().LocalPlayer().TagObject(), ship);
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(world), ship);
}

TEST_F(SinglePlayerShipTest, AlwaysTheSinglePlayerModelAndTheFirstHerosNumbers) {
  for (int chosen : {0, 1, 3, -1}) {
    SCOPED_TRACE(chosen);
    GameObject* ship = Spawn("TestShip", chosen);
    ThirdPersonInput* tpi = Flight(ship);
    ShipSetup* setup = SetupOf(ship);
    ASSERT_NE(setup->model(), nullptr);
    EXPECT_EQ(setup->model()->name(), "ShipModelInterceptor");
    EXPECT_EQ(setup->hero(), &Hero(0));
    EXPECT_EQ(tpi->spacecrafttype, 0);
    EXPECT_FLOAT_EQ(tpi->normal_max_speed, static_cast<float>(Hero(0).MaxSpeed));
    PartsRecorder* parts = Parts(ship);
    EXPECT_EQ(parts->health, Hero(0).ArmorHealth);
    EXPECT_EQ(parts->armor, static_cast<int>(Hero(0).ArmorDefense));
    EXPECT_EQ(parts->energy, Hero(0).Energy);
    EXPECT_EQ(parts->attackMin, Hero(0).AttackMin);
    EXPECT_EQ(parts->attackMax, Hero(0).AttackMax);
    EXPECT_EQ(parts->critical, Hero(0).CriticalRate);
    EXPECT_EQ(parts->skin.get(), setup->model());
    // Tag and layer are the template's, whatever the player's property says.
    EXPECT_EQ(ship->tag(), "Team1");
    EXPECT_EQ(ship->layer(), world.layers().NameToLayer("Team1Target"));
    world.ctx<NetService>().Destroy(ship);
    Frames(1);
  }
}

// Every hero model names its own attachment points, and the ship's model carries them.
TEST_F(SinglePlayerShipTest, EveryShipModelNamesItsAttachmentPoints) {
  for (const char* name : {"ShipModelInterceptor", "ShipModelStriker"}) {
    SCOPED_TRACE(name);
    GameObject* model = world.Instantiate(name, Vector3::zero(), Quaternion::identity());
    ASSERT_NE(model, nullptr);
    ModelRef* refs = model->GetComponent<ModelRef>();
    ASSERT_NE(refs, nullptr);
    for (auto [point, child] : {std::pair{refs->sword.get(), "sword"},
                                std::pair{refs->muzzle.get(), "muzzle"},
                                std::pair{refs->muzzle2.get(), "muzzle2"}}) {
      ASSERT_NE(point, nullptr) << child;
      EXPECT_EQ(point->gameObject().name(), child);
      EXPECT_EQ(point->parent(), &model->transform()) << child;
    }
    EXPECT_EQ(refs->model.get(), model);
    world.Destroy(model);
  }
  GameObject* ship = Spawn("PlayerShip");
  ModelRef* onShip = ModelRef::FindUnder(*ship);
  ASSERT_NE(onShip, nullptr);
  EXPECT_EQ(onShip->model.get(), SetupOf(ship)->model());
  EXPECT_EQ(onShip->muzzle2->gameObject().transform().parent(), &SetupOf(ship)->model()->transform());
}

TEST_F(SinglePlayerShipTest, ModelSitsAtThePlaceholderAndFeedsTheFlightController) {
  GameObject* ship = Spawn();
  ThirdPersonInput* tpi = Flight(ship);
  GameObject* model = SetupOf(ship)->model();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(NearV(model->transform().position(), tpi->playerModel->position()));
  EXPECT_EQ(model->transform().parent(), tpi->playerModel->parent());
  EXPECT_TRUE(NearV(ship->transform().localScale(), Vector3::one() * 0.6f));
  ASSERT_NE(tpi->engines.get(), nullptr);
  EXPECT_EQ(tpi->engines.get(), &model->transform().GetChild(0)->gameObject());
  EXPECT_EQ(tpi->engines->name(), "Engines");
  // A family-0 model: the flight controller takes the first animator under the ship, the model's.
  EXPECT_EQ(tpi->animator.get(), model->GetComponent<Animator>());
}

TEST_F(SinglePlayerShipTest, CameraGoesToTheTeamSpotAtOnceAndFollowsTwoSecondsLater) {
  LogCapture log;
  GameObject* ship = Spawn();
  GameObject* anchor = world.Find("CameraAnchor");
  EXPECT_TRUE(log.Contains("TeamCamera1"));
  EXPECT_TRUE(NearV(anchor->transform().position(), Vector3{0, 120, -40}));
  SmoothFollow* follow = anchor->GetComponent<SmoothFollow>();
  world.RunSeconds(1.9f, 0.02f);
  EXPECT_EQ(follow->target.get(), nullptr);
  world.RunSeconds(0.2f, 0.02f);
  EXPECT_EQ(follow->target.get(), Flight(ship)->cameraTarget.get());

  // A warp area resets the camera onto the ship after something else took it.
  follow->target = nullptr;
  SetupOf(ship)->ResetCamera();
  EXPECT_EQ(follow->target.get(), Flight(ship)->cameraTarget.get());
}

TEST_F(SinglePlayerShipTest, NoCatalogNoCameraNoCrash) {
  world.Destroy(world.Find("ItemManager"));
  world.Destroy(world.Find("CameraAnchor"));
  Frames(1);
  LogCapture log;
  GameObject* ship = Spawn();
  EXPECT_TRUE(log.Contains("No hero catalog"));
  EXPECT_EQ(SetupOf(ship)->hero(), nullptr);
  // The single-player model needs no catalog; the numbers stay the template's.
  EXPECT_NE(SetupOf(ship)->model(), nullptr);
  EXPECT_EQ(Parts(ship)->health, -1);
  SetupOf(ship)->ResetCamera();
}

// ---------------------------------------------------------------- online, one client

class OnlineAloneTest : public test::WorldTest {
 protected:
  void SetUp() override {
    SetUpGameWorld(world, true);
    ASSERT_TRUE(world.ctx<NetService>().SetOfflineMode(true));
  }
  GameObject* Spawn(const std::string& name, int team, int hero, int type) {
    GameObject* ship = world.ctx<NetService>().Instantiate("TestShip", {0, 80, 0}, Quaternion::identity());
    ThirdPersonInput* tpi = Flight(ship);
    tpi->playername = name;
    tpi->team = team;
    tpi->index = 2;
    tpi->spacecraftindex = hero;
    tpi->spacecrafttype = type;
    Frames(1);
    return ship;
  }
  const Spacecraft& Hero(int i) { return *world.instance<ItemManager>()->spacecrafts().at(i); }
};

TEST_F(OnlineAloneTest, TheChosenHerosModelAndNumbers) {
  world.ctx<NetService>().LocalPlayer().SetCustomProperties({{"PlayerTeam", 2}});
  GameObject* ship = Spawn("Ann", 2, 1, 1);
  ShipSetup* setup = SetupOf(ship);
  ThirdPersonInput* tpi = Flight(ship);
  ASSERT_NE(setup->model(), nullptr);
  EXPECT_EQ(setup->model()->name(), Hero(1).playerModel.name);
  EXPECT_EQ(tpi->spacecrafttype, 1);
  EXPECT_FLOAT_EQ(tpi->normal_max_speed, static_cast<float>(Hero(1).MaxSpeed));
  EXPECT_EQ(Parts(ship)->health, Hero(1).ArmorHealth);
  // Family 1: the model's own animator, and its pose streamed beside the ship's.
  EXPECT_EQ(tpi->animator.get(), setup->model()->GetComponent<Animator>());
  NetView* view = ship->GetComponent<NetView>();
  ASSERT_EQ(view->observed.size(), 2u);
  EXPECT_EQ(view->observed[0].get(), ship->GetComponent<NetTransformSync>());
  EXPECT_EQ(view->observed[1].get(), setup->model()->GetComponent<NetTransformSync>());
  // Identity reached the label, the HUD's kill-feed tables and the player-identity component.
  EXPECT_EQ(tpi->nameText->text, "Ann");
  EXPECT_EQ(PlayerGUIRef::Instance(world)->playerNames.at(view->ViewID()), "Ann");
  EXPECT_EQ(PlayerGUIRef::Instance(world)->playerTeams.at(view->ViewID()), 2);
  EXPECT_EQ(Parts(ship)->name, "Ann");
  EXPECT_EQ(Parts(ship)->team, 2);
  EXPECT_EQ(ship->tag(), "Team2");
  EXPECT_EQ(ship->layer(), world.layers().NameToLayer("Team2Target"));
  EXPECT_TRUE(NearV(world.Find("CameraAnchor")->transform().position(), Vector3{0, 120, 40}));
}

TEST_F(OnlineAloneTest, TheNameLabelIsDrawnOverTheShipInItsTeamColour) {
  world.ctx<NetService>().LocalPlayer().SetCustomProperties({{"PlayerTeam", 1}});
  GameObject* camGo = world.CreateGameObject("PlayerCamera");
  camGo->SetTag("MainCamera");
  camGo->AddComponent<Camera>();
  camGo->transform().SetPositionAndRotation({0, 80, -60}, Quaternion::identity());  // looking at the ship
  GameObject* ship = Spawn("Eve", 1, 0, 0);
  Frames(1);
  const auto& labels = world.ctx<ImmediateGui>().labels();
  auto it = std::find_if(labels.begin(), labels.end(), [](const auto& l) { return l.text == "Eve"; });
  ASSERT_NE(it, labels.end());
  EXPECT_TRUE(Near(it->color, kTeam1NameColor));
  // Centred over the ship, which is in the middle of the screen (top-left origin, y down).
  const Screen& screen = Screen::Of(world);
  EXPECT_NEAR(it->x + it->width / 2, screen.width / 2.0f, 4);
  EXPECT_LT(it->y, screen.height / 2.0f) << "above the ship";
  // Behind the camera: not drawn.
  camGo->transform().SetPositionAndRotation({0, 80, 60}, Quaternion::identity());
  Frames(1);
  EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](const auto& l) { return l.text == "Eve"; }));
  (void)ship;
}

// Labels are drawn over every panel, so they stop while a menu (the hangar, the pause screen)
// has put the flight view's bars away.
TEST_F(OnlineAloneTest, TheNameLabelIsNotDrawnOverAMenu) {
  world.ctx<NetService>().LocalPlayer().SetCustomProperties({{"PlayerTeam", 1}});
  GameObject* camGo = world.CreateGameObject("PlayerCamera");
  camGo->SetTag("MainCamera");
  camGo->AddComponent<Camera>();
  camGo->transform().SetPositionAndRotation({0, 80, -60}, Quaternion::identity());
  PlayerGUIRef* hud = PlayerGUIRef::Instance(world);
  if (!hud) hud = world.CreateGameObject("HUD")->AddComponent<PlayerGUIRef>();
  ASSERT_EQ(PlayerGUIRef::Instance(world), hud);
  GameObject* bars = world.CreateGameObject("Bars");
  bars->transform().SetParent(&hud->transform());
  GameObject* bar = world.CreateGameObject("HealthBar");
  bar->transform().SetParent(&bars->transform());
  hud->healthSlider = bar->AddComponent<Slider>();
  Spawn("Eve", 1, 0, 0);
  const auto& labels = world.ctx<ImmediateGui>().labels();
  auto drawn = [&] { return std::any_of(labels.begin(), labels.end(), [](const auto& l) { return l.text == "Eve"; }); };
  for (const bool flying : {true, false, true}) {
    bars->SetActive(flying);
    Frames(1);
    EXPECT_EQ(drawn(), flying) << (flying ? "over the flight view" : "over a menu");
  }
}

TEST_F(OnlineAloneTest, NoHeroChosenFliesTheFirstHero) {
  world.ctx<NetService>().LocalPlayer().SetCustomProperties({{"PlayerTeam", 1}});
  GameObject* ship = Spawn("Bob", 1, -1, 0);
  EXPECT_EQ(SetupOf(ship)->model()->name(), Hero(0).playerModel.name);
  EXPECT_EQ(Flight(ship)->spacecraftindex, 0);
  EXPECT_EQ(Parts(ship)->health, Hero(0).ArmorHealth);
  EXPECT_FLOAT_EQ(Flight(ship)->normal_max_speed, static_cast<float>(Hero(0).MaxSpeed));

  LogCapture log;
  SetupOf(ship)->BuildModel(99, 0);  // past the catalog's end: the first hero too
  EXPECT_TRUE(log.Contains("beyond the catalog"));
  EXPECT_EQ(SetupOf(ship)->hero(), &Hero(0));
  Frames(1);
  int models = 0;
  for (Transform* c : ship->transform().children())
    if (c->gameObject().GetComponent<MeshFilter>()) ++models;
  EXPECT_EQ(models, 1) << "a second announcement replaces the model";
}

TEST_F(OnlineAloneTest, MissingTeamPropertiesAreLoggedAndTheAnnouncedTeamStands) {
  LogCapture log;
  GameObject* ship = Spawn("Cy", 2, 0, 0);
  EXPECT_TRUE(log.Contains("TPI player team not assigned"));
  EXPECT_TRUE(log.Contains("local player team not assigned"));
  EXPECT_EQ(ship->tag(), "Team2");
  // The local team falls back to the local ship's: its own bar is green.
  EXPECT_TRUE(Near(Parts(ship)->barColor, kGreenBar));
}

TEST_F(OnlineAloneTest, TowersTakeTheirPlantsTeamColours) {
  world.ctx<NetService>().LocalPlayer().SetCustomProperties({{"PlayerTeam", 1}});
  PlayerGUIRef* hud = PlayerGUIRef::Instance(world);
  std::vector<TowerBar*> bars;
  for (int team : {1, 2}) {
    GameObject* tower = world.CreateGameObject("Tower" + std::to_string(team));
    TowerBar* bar = world.CreateGameObject("Bar")->AddComponent<TowerBar>();
    bar->transform().SetParent(&tower->transform());
    bar->plantTeam = team;
    hud->towers.push_back(tower);
    bars.push_back(bar);
  }
  hud->towers.push_back(Ref<GameObject>());  // an empty entry is skipped
  int registeredView = 0, registeredTeam = 0, announcements = 0;
  world.events().Subscribe<LocalShipSpawned>([&](const LocalShipSpawned& news) {
    registeredView = news.viewId;
    registeredTeam = news.team;
    ++announcements;
  });
  GameObject* ship = Spawn("Dee", 1, 0, 0);
  Frames(1);
  EXPECT_TRUE(Near(bars[0]->barColor, kGreenBar));
  EXPECT_TRUE(Near(bars[1]->barColor, kRedBar));
  EXPECT_EQ(registeredView, ship->GetComponent<NetView>()->ViewID());
  EXPECT_EQ(registeredTeam, 1);
  EXPECT_EQ(announcements, 1) << "the local ship is announced once";
}

TEST(ShipColours, TeamColoursSeenFromEachTeam) {
  struct Case {
    int ship, viewer;
    Color bar, name;
  };
  const Case cases[] = {{1, 1, kGreenBar, kTeam1NameColor},
                        {1, 2, kRedBar, kTeam1NameColor},
                        {2, 2, kGreenBar, kTeam2NameColor},
                        {2, 1, kRedBar, kTeam2NameColor}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "team " << c.ship << " seen by team " << c.viewer);
    EXPECT_TRUE(Near(HealthBarColor(c.ship, c.viewer), c.bar));
    EXPECT_TRUE(Near(NameLabelColor(c.ship), c.name));
  }
  // The 8-bit values.
  EXPECT_NEAR(kLocalTeamHealthColor.r * 255, 174, 1e-3);
  EXPECT_NEAR(kLocalTeamHealthColor.g * 255, 245, 1e-3);
  EXPECT_NEAR(kTeam1NameColor.b * 255, 188, 1e-3);
  EXPECT_NEAR(kTeam2NameColor.g * 255, 83, 1e-3);
}

// ---------------------------------------------------------------- online, several clients

// The clients reach each other through the in-memory relay, or a real vesk server on loopback.
using test::Network;
using test::NetworkName;

// A game client: its World with the game's catalogs and HUD.
struct GameClient {
  GameClient(const test::TestNetwork& network, std::string nick,
             int team, uint64_t seed)
      : world(test::TestOptions(seed)), net(world.ctx<NetService>()) {
    SetUpGameWorld(world, true);
    World::Scope scope(world);
    network.Attach(net, std::move(nick));
    net.LocalPlayer().SetCustomProperties({{"PlayerTeam", team}});
  }
  GameObject* Ship(int viewId) {
    World::Scope s(world);
    NetView* v = NetView::Find(viewId);
    return v ? &v->gameObject() : nullptr;
  }
  World world;
  NetService& net;
};

using Clients = std::vector<GameClient*>;

using test::Pump;
using test::PumpUntil;

// Flight controls in a client's World, so its ship can be flown through keys as a player would.
void AddControls(World& w) {
  World::Scope scope(w);
  GameObject* root = CreateUiObject(w, "Controls");
  root->SetActive(false);
  RectTransformOf(*root)->Stretch();
  root->AddComponent<Canvas>();
  GameObject* stick = CreateUiObject(w, "LeftJoystick", &root->transform());
  RectTransformOf(*stick)->sizeDelta = {300, 300};
  RectTransformOf(*stick)->anchoredPosition = {-600, -200};
  stick->AddComponent<Image>();
  GameObject* knob = CreateUiObject(w, "Handle", &stick->transform());
  Joystick* j = stick->AddComponent<Joystick>();
  j->handle = RectTransformOf(*knob);
  std::vector<FixedButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    GameObject* b = CreateUiObject(w, "Button" + std::to_string(i), &root->transform());
    RectTransformOf(*b)->anchoredPosition = {200.0f * i, 300};
    b->AddComponent<Image>();
    for (int k = 0; k < 3; ++k) CreateUiObject(w, "Child", &b->transform())->AddComponent<Image>()->raycastTarget = false;
    buttons.push_back(b->AddComponent<FixedButton>());
  }
  ZephInput* input = root->AddComponent<ZephInput>();
  input->LeftJoystick = j;
  input->RLButton = buttons[0];
  input->RRButton = buttons[1];
  input->afterBurnerButton = buttons[2];
  root->SetActive(true);
}

class OnlineShipTest : public ::testing::TestWithParam<Network> {
 protected:
  OnlineShipTest() {
    network.Start(GetParam());
    a = std::make_unique<GameClient>(network, "Ann", 2, 1);
    b = std::make_unique<GameClient>(network, "Bob", 1, 2);
    c = std::make_unique<GameClient>(network, "Cy", 2, 3);
    ab = {a.get(), b.get()};
    all = {a.get(), b.get(), c.get()};
  }

  void SetUp() override {
    ZEPH_SKIP_WITHOUT_VESK();
    AddControls(a->world);
    for (GameClient* x : ab) ASSERT_TRUE(x->net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(ab, [&] { return a->net.IsConnectedAndReady() && b->net.IsConnectedAndReady(); }));
    ASSERT_TRUE(a->net.CreateRoom("Room 4711", 6));
    ASSERT_TRUE(PumpUntil(ab, [&] { return a->net.InRoom(); }));
    ASSERT_TRUE(b->net.JoinRandomRoom());
    ASSERT_TRUE(PumpUntil(ab, [&] { return b->net.InRoom() && a->net.CurrentRoom()->PlayerCount() == 2; }));
  }

  // Spawns a client's ship and fills its identity at once, as the game manager does.
  int SpawnShip(GameClient& x, const std::string& name, int team, int hero, int type) {
    World::Scope s(x.world);
    GameObject* ship = x.net.Instantiate("TestShip", {0, 80, 0}, Quaternion::identity());
    EXPECT_NE(ship, nullptr);
    if (!ship) return 0;
    ThirdPersonInput* tpi = Flight(ship);
    tpi->playername = name;
    tpi->team = team;
    tpi->index = 1;
    tpi->spacecraftindex = hero;
    tpi->spacecrafttype = type;
    return ship->GetComponent<NetView>()->ViewID();
  }

  // Ship `id` on x carries its name and model (the identity and model calls have arrived).
  static bool Arrived(GameClient& x, int id, const std::string& name) {
    GameObject* ship = x.Ship(id);
    return ship && Flight(ship)->playername == name && SetupOf(ship)->model();
  }

  void JoinLate() {
    ASSERT_TRUE(c->net.ConnectUsingSettings());
    ASSERT_TRUE(PumpUntil(all, [&] { return c->net.IsConnectedAndReady(); }));
    ASSERT_TRUE(c->net.JoinRandomRoom());
    ASSERT_TRUE(PumpUntil(all, [&] { return c->net.InRoom(); }));
  }

  // The identity, model, tag, layer and colours of ship `id` as client x sees it.
  void ExpectShip(GameClient& x, int id, const std::string& name, int team, int hero, int type,
                  Color bar) {
    SCOPED_TRACE(x.net.NickName() + " sees " + name);
    GameObject* ship = x.Ship(id);
    ASSERT_NE(ship, nullptr);
    ThirdPersonInput* tpi = Flight(ship);
    EXPECT_EQ(tpi->playername, name);
    EXPECT_EQ(tpi->nameText->text, name);
    EXPECT_EQ(tpi->team, team);
    EXPECT_EQ(tpi->index, 1);
    EXPECT_EQ(tpi->spacecraftindex, hero);
    EXPECT_EQ(tpi->spacecrafttype, type);
    EXPECT_EQ(ship->tag(), "Team" + std::to_string(team));
    EXPECT_EQ(ship->layer(), x.world.layers().NameToLayer("Team" + std::to_string(team) + "Target"));
    EXPECT_TRUE(Near(tpi->nameText->color, NameLabelColor(team)));
    EXPECT_TRUE(Near(Parts(ship)->barColor, bar));
    const Spacecraft& h = *x.world.instance<ItemManager>()->spacecrafts().at(hero);
    ASSERT_NE(SetupOf(ship)->model(), nullptr);
    EXPECT_EQ(SetupOf(ship)->model()->name(), h.playerModel.name);
    EXPECT_EQ(Parts(ship)->health, h.ArmorHealth);
    EXPECT_FLOAT_EQ(tpi->normal_max_speed, static_cast<float>(h.MaxSpeed));
    EXPECT_TRUE(NearV(ship->transform().localScale(), Vector3::one() * 0.6f));
    PlayerGUIRef* hud = PlayerGUIRef::Instance(x.world);
    ASSERT_TRUE(hud->playerNames.count(id));
    EXPECT_EQ(hud->playerNames.at(id), name);
    EXPECT_EQ(hud->playerTeams.at(id), team);
    int models = 0;
    for (Transform* t : ship->transform().children())
      if (t->gameObject().GetComponent<MeshFilter>()) ++models;
    EXPECT_EQ(models, 1) << "one model, built once per announcement";
  }

  test::TestNetwork network;
  // Clients go before the server: each leaves while the server still answers.
  std::unique_ptr<GameClient> a, b, c;
  Clients ab, all;
};

TEST_P(OnlineShipTest, ShipsAppearWithTheirIdentityOnEveryClientIncludingALateJoiner) {
  const int shipA = SpawnShip(*a, "Ann", 2, 1, 1);  // Dax: model family 1
  const int shipB = SpawnShip(*b, "Bob", 1, 2, 0);  // Kiro: family 0
  // Each copy of the other's ship starts before the owner has announced anything.
  b->world.Tick(1.0f / 60.0f);
  a->world.Tick(1.0f / 60.0f);
  ASSERT_TRUE(PumpUntil(ab, [&] {
    return Arrived(*a, shipA, "Ann") && Arrived(*a, shipB, "Bob") && Arrived(*b, shipA, "Ann") &&
           Arrived(*b, shipB, "Bob");
  }));
  Pump(ab, 10);  // whatever else was sent has arrived too
  // Team colours seen from each side: a ship of your team has a green bar, the other a red one.
  ExpectShip(*a, shipA, "Ann", 2, 1, 1, kGreenBar);
  ExpectShip(*b, shipA, "Ann", 2, 1, 1, kRedBar);
  ExpectShip(*a, shipB, "Bob", 1, 2, 0, kRedBar);
  ExpectShip(*b, shipB, "Bob", 1, 2, 0, kGreenBar);

  JoinLate();
  ASSERT_TRUE(PumpUntil(all, [&] { return Arrived(*c, shipA, "Ann") && Arrived(*c, shipB, "Bob"); }));
  Pump(all, 10);
  ExpectShip(*c, shipA, "Ann", 2, 1, 1, kGreenBar);
  ExpectShip(*c, shipB, "Bob", 1, 2, 0, kRedBar);
  // The late joiner's own re-sends carried the same values: nobody's view changed.
  ExpectShip(*a, shipB, "Bob", 1, 2, 0, kRedBar);
  ExpectShip(*b, shipA, "Ann", 2, 1, 1, kRedBar);
  ExpectShip(*a, shipA, "Ann", 2, 1, 1, kGreenBar);
  // Only the owner's ship is the local one.
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(c->world), nullptr);
  EXPECT_EQ(ThirdPersonInput::LocalPlayerInstance(a->world), a->Ship(shipA));
}

TEST_P(OnlineShipTest, OthersSeeTheEngineBankAndRollOfAShip) {
  const float spawned = a->world.time().time;
  const int id = SpawnShip(*a, "Ann", 2, 2, 0);  // Kiro: family 0 banks both ways
  b->world.Tick(1.0f / 60.0f);  // B's copy starts before its model is announced
  // Online the ship starts at a crawl with its engine lit, and the engine goes off 2 s later.
  ThirdPersonInput* seen = nullptr;
  ASSERT_TRUE(PumpUntil(ab, [&] {
    GameObject* onB = b->Ship(id);
    seen = onB ? Flight(onB) : nullptr;
    return seen && seen->engines && seen->engines->activeSelf();
  }));
  EXPECT_TRUE(seen->isEngineActive);
  EXPECT_LT(a->world.time().time - spawned, 2.0f) << "lit before the engine stop";
  ASSERT_TRUE(PumpUntil(ab, [&] { return !seen->engines->activeSelf(); }));
  EXPECT_GE(a->world.time().time - spawned, 2.0f);

  Animator* anim = seen->animator.get();
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim, SetupOf(&seen->gameObject())->model()->GetComponent<Animator>());
  ControlBindings& keys = a->world.ctx<ControlBindings>();
  ControlInput in;
  in.move = {0.8f, 0};  // steer right: the model banks (the animation's "BankLeft")
  keys.SetInput(in);
  EXPECT_TRUE(PumpUntil(ab, [&] { return anim->currentState() == "BankLeft"; }));
  EXPECT_TRUE(anim->GetBool("BankLeft"));
  EXPECT_FALSE(anim->GetBool("BankRight"));
  in.move = {-0.8f, 0};
  keys.SetInput(in);
  EXPECT_TRUE(PumpUntil(ab, [&] { return anim->currentState() == "BankRight"; }));
  EXPECT_TRUE(anim->GetBool("BankRight"));
  EXPECT_FALSE(anim->GetBool("BankLeft"));
  in.move = {};
  keys.SetInput(in);
  EXPECT_TRUE(PumpUntil(ab, [&] { return anim->currentState() == "Idle"; }));
  EXPECT_FALSE(anim->GetBool("BankRight"));

  in.held["RollLeft"] = true;  // the roll-left button: the animation's "RollRight", sliding left
  keys.SetInput(in);
  EXPECT_TRUE(PumpUntil(ab, [&] { return seen->rollLeft; }));
  EXPECT_EQ(anim->currentState(), "RollRight");
  keys.SetInput({});
  const float rollSeenAt = b->world.time().time;
  EXPECT_TRUE(PumpUntil(ab, [&] { return !seen->rollLeft; })) << "the roll ends on every copy";
  EXPECT_NEAR(b->world.time().time - rollSeenAt, 0.8f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Networks, OnlineShipTest, test::BothNetworks(),
                         NetworkName);

}  // namespace
}  // namespace zeph
