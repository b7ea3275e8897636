// ShipSetup. Sections: registration · colours · lifecycle · identity · the hero model · team ·
// camera · name label.
#include "game/flight/ship_setup.h"

#include "game/flight/pilot_sticks.h"

#include <algorithm>

#include "game/common/game_events.h"
#include "game/common/game_statics.h"
#include "game/common/item_manager.h"
#include "game/common/part_interfaces.h"
#include "game/common/room_slots.h"
#include "game/common/ship_hooks.h"
#include "game/common/spacecraft.h"
#include "game/flight/cameras/smooth_follow.h"
#include "game/flight/third_person_input.h"
#include "game/ui/player_gui_ref.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/net/client/stream.h"
#include "platform/net/client/transform_sync.h"
#include "platform/render/components/animator.h"
#include "platform/render/components/camera.h"
#include "platform/render/components/display.h"
#include "platform/ui/text.h"

namespace zeph {

// ---------------------------------------------------------------- registration
ZEPH_REFLECT(ShipSetup, Component, labelOffset, labelFontSize)

namespace {
const bool kRpcsRegistered = [] {
  NetRpc<ShipSetup>::Register("VeskRpcSyncVars", &ShipSetup::VeskRpcSyncVars, RpcSender::Owner);
  NetRpc<ShipSetup>::Register("VeskRpcUpdatePlayerModel", &ShipSetup::VeskRpcUpdatePlayerModel, RpcSender::Owner);
  return true;
}();

constexpr const char* kTeamProperty = "PlayerTeam";

const int* TeamOf(const Player* player) {
  return player ? player->CustomProperties().Get<int>(kTeamProperty) : nullptr;
}

// The hero catalog: the item manager registers itself when it wakes (the loading scene's).
ItemManager* Catalog(World& world) { return world.instance<ItemManager>().get(); }
}  // namespace

// ---------------------------------------------------------------- colours
Color HealthBarColor(int team, int localTeam) {
  return team == localTeam ? kLocalTeamHealthColor : kOtherTeamHealthColor;
}

Color NameLabelColor(int team) { return team == 1 ? kTeam1NameColor : kTeam2NameColor; }

// ---------------------------------------------------------------- lifecycle
void ShipSetup::Awake() {
  view_ = NetView::Get(*this);
  if (!view_) return;
  // The networked-instantiation callback: the creating player's tag object is this ship (the
  // multiplayer shop and item discarding find the local ship through it).
  NetService& net = world().ctx<NetService>();
  Player* creator = net.FindPlayer(view_->CreatorActorNr());
  const bool mine = creator ? creator->IsLocal() : view_->IsMine();
  Log::Info("Is this mine?... {0}", mine);
  if (creator && !IsSlotBot(gameObject())) creator->SetTagObject(&gameObject());
}

void ShipSetup::OnEnable() { world().ctx<ImmediateGui>().Add(*this, *this); }

void ShipSetup::OnDisable() {
  if (ImmediateGui* gui = world().findCtx<ImmediateGui>()) gui->Remove(*this);
}

ThirdPersonInput* ShipSetup::flight() const { return GetComponent<ThirdPersonInput>(); }

bool ShipSetup::Online() const { return world().ctx<GameManagerStatics>().multiplayer; }

void ShipSetup::Start() {
  ThirdPersonInput* tpi = flight();
  if (!tpi) {
    Log::Warning("ShipSetup on '{0}' has no ThirdPersonInput beside it", gameObject().name());
    return;
  }
  if (!Online()) {
    BuildModel(0, 0);
    CameraSetUp();
    return;
  }
  const bool mine = !view_ || view_->IsMine();
  // A ship of ours that heard its identity before it started came back with a rejoined room's
  // buffer: the room holds its announcements already, sending them again would only grow it.
  const bool rejoined = mine && identityReceived_;
  cameBack_ = rejoined;
  if (mine && IsSlotBot(gameObject())) {
    if (view_ && !rejoined)
      view_->RPC("VeskRpcUpdatePlayerModel", NetTarget::AllBuffered, tpi->spacecraftindex,
                 tpi->spacecrafttype);
    if (Text* label = tpi->nameText.get()) label->text = tpi->playername;
  } else if (mine) {
    world().events().Post(LocalShipSpawned{view_ ? view_->ViewID() : 0, tpi->team});
    if (view_ && !rejoined)
      view_->RPC("VeskRpcUpdatePlayerModel", NetTarget::AllBuffered, tpi->spacecraftindex,
                 tpi->spacecrafttype);
    else if (!view_)
      BuildModel(tpi->spacecraftindex, tpi->spacecrafttype);
    if (Text* label = tpi->nameText.get()) label->text = tpi->playername;
    CameraSetUp();
  }
  // A copy that has not heard its identity yet holds only the template's defaults: re-sending
  // those would overwrite the owner's values on every client that already has them. Only the
  // owner may send the identity; another copy that has heard it applies it to itself, which is
  // all its own re-send could do once the others refuse it.
  if (mine && !rejoined) {
    SendSyncVars();
  } else if (identityReceived_) {
    VeskRpcSyncVars(tpi->playername, tpi->team, tpi->index, tpi->spacecraftindex, tpi->spacecrafttype);
  }
  ApplyTeam();
  if (auto* player = GetComponent<PlayerIdentityHooks>())
    player->SetIdentity(tpi->playername, tpi->team);
}

// ---------------------------------------------------------------- identity
void ShipSetup::SendSyncVars() {
  ThirdPersonInput* tpi = flight();
  if (!tpi) return;
  if (view_) {
    view_->RPC("VeskRpcSyncVars", NetTarget::AllBuffered, tpi->playername, tpi->team, tpi->index,
               tpi->spacecraftindex, tpi->spacecrafttype);
  } else {
    VeskRpcSyncVars(tpi->playername, tpi->team, tpi->index, tpi->spacecraftindex, tpi->spacecrafttype);
  }
}

void ShipSetup::VeskRpcSyncVars(const std::string& name, int tm, int idx, int scidx, int sctp) {
  ThirdPersonInput* tpi = flight();
  if (!tpi) return;
  identityReceived_ = true;
  tpi->playername = name;
  if (Text* label = tpi->nameText.get()) label->text = name;
  tpi->team = tm;
  tpi->index = idx;
  tpi->spacecraftindex = scidx;
  tpi->spacecrafttype = sctp;
  if (PlayerGUIRef* hud = PlayerGUIRef::Instance(world())) {
    const int id = view_ ? view_->ViewID() : 0;
    hud->playerNames.try_emplace(id, name);
    hud->playerTeams.try_emplace(id, tm);
  }
}

void ShipSetup::VeskRpcUpdatePlayerModel(int scindex, int sctype) { BuildModel(scindex, sctype); }

// ---------------------------------------------------------------- the hero model
void ShipSetup::BuildModel(int scindex, int sctype) {
  ThirdPersonInput* tpi = flight();
  if (!tpi) return;
  World& w = world();
  const bool online = Online();

  // 1. The hero and its model template. No hero chosen (negative) or one past the catalog's end
  //    flies the first hero.
  ItemManager* catalog = Catalog(w);
  const int heroes = catalog ? static_cast<int>(catalog->spacecrafts().size()) : 0;
  if (scindex < 0 || scindex >= heroes) {
    if (scindex >= heroes && heroes > 0)
      Log::Warning("Hero index {0} is beyond the catalog of {1}: the first hero flies", scindex, heroes);
    scindex = 0;
    tpi->spacecraftindex = 0;
  }
  hero_ = heroes > 0 ? catalog->spacecrafts()[static_cast<size_t>(scindex)] : nullptr;
  if (!hero_) Log::Warning("No hero catalog: the ship '{0}' keeps its placeholder", gameObject().name());
  std::string modelName = online ? (hero_ ? hero_->playerModel.name : std::string()) : tpi->SPModel.name;
  if (modelName.empty() && hero_) modelName = hero_->playerModel.name;  // no single-player model set

  // 2. A plain instance where the placeholder is, under the placeholder's parent. A later call
  //    replaces the model built before, so a repeated announcement never stacks two models.
  Transform* placeholder = tpi->playerModel.get();
  Transform* parent = placeholder ? placeholder->parent() : &transform();
  const Vector3 at = placeholder ? placeholder->position() : transform().position();
  const Quaternion rot = placeholder ? placeholder->rotation() : transform().rotation();
  GameObject* built = nullptr;
  if (!modelName.empty()) {
    if (GameObject* old = model_.get()) w.Destroy(old);
    built = w.Instantiate(modelName, at, rot, parent ? parent : &transform());
    if (built) model_ = built;
  }

  if (built) {
    // 3. The cloak's skin, the engine flame (the model's first child) and the afterburner trail.
    if (auto* stealth = GetComponent<StealthSkinHooks>()) stealth->SetSkinModel(*built);
    tpi->engines = built->transform().childCount() > 0 ? &built->transform().GetChild(0)->gameObject() : nullptr;
    tpi->afterBurner = dynamic_cast<Component*>(built->GetComponentInChildren<AfterburnerTrail>(true));
    // 4. A family-1 model animates itself, and its own movements are streamed. A family-0 ship
    //    takes the first animator under it, which the flight controller looks for at its start;
    //    a copy whose model arrives after that start takes it here, or it would never bank.
    if (sctype != 1 && !tpi->animator) {
      tpi->animator = built->GetComponentInChildren<Animator>(true);
      if (!tpi->animator) tpi->animator = GetComponentInChildren<Animator>(true);
    }
    if (sctype == 1) {
      tpi->animator = built->GetComponentInChildren<Animator>(true);
      if (NetView* view = view_.get())
        if (auto* sync = built->GetComponent<NetTransformSync>()) {
          // An empty list means "every observable of the ship": spell those out before adding
          // the model's, or the ship's own pose would stop travelling.
          if (view->observed.empty())
            for (NetObservable* o : view->gameObject().GetComponents<NetObservable>())
              view->observed.push_back(dynamic_cast<Component*>(o));
          view->observed.push_back(sync);
        }
    }
  }
  // 5. The model family, 6. the ship's size.
  tpi->spacecrafttype = sctype;
  transform().SetLocalScale(Vector3::one() * kShipScale);
  // 7. The hero's numbers.
  if (hero_) HandOnNumbers(*hero_);
}

void ShipSetup::HandOnNumbers(const Spacecraft& hero) {
  if (ThirdPersonInput* tpi = flight()) tpi->normal_max_speed = static_cast<float>(hero.MaxSpeed);
  if (auto* health = GetComponent<ShipHealthHooks>())
    health->SetStartingValues(hero.ArmorHealth, static_cast<int>(hero.ArmorDefense), hero.Energy);
  if (auto* weapons = GetComponent<WeaponControllerHooks>())
    weapons->SetAttack(hero.AttackMin, hero.AttackMax, hero.CriticalRate);
}

// ---------------------------------------------------------------- team
int ShipSetup::LocalTeam(bool& known) const {
  NetService& net = world().ctx<NetService>();
  if (const int* t = TeamOf(&net.LocalPlayer())) {
    known = true;
    return *t;
  }
  known = false;
  if (GameObject* local = ThirdPersonInput::LocalPlayerInstance(world()))
    if (auto* tpi = local->GetComponent<ThirdPersonInput>()) return tpi->team;
  return 0;
}

void ShipSetup::ApplyTeam() {
  ThirdPersonInput* tpi = flight();
  if (!tpi) return;
  World& w = world();
  // 3. The owner's property decides the ship's side; without it the announced team stands. A bot
  // in a free slot is owned by the master whatever its side: the slot it fills decides, on every
  // client from its creation on, or it would be a target of its own shots and its team's.
  int T = tpi->team;
  const int botSlot = SlotOfBot(gameObject());
  if (botSlot >= 0 && botSlot < kRoomSlots) {
    T = TeamOfSlot(botSlot);
    tpi->team = T;
  } else if (const int* t = TeamOf(view_ ? view_->Owner() : nullptr)) {
    T = *t;
  } else {
    Log::Info("TPI player team not assigned");
  }
  bool localKnown = false;
  const int L = LocalTeam(localKnown);
  if (!localKnown) Log::Info("local player team not assigned");

  // 4. Tag and layer.
  const std::string side = "Team" + std::to_string(T);
  gameObject().SetTag(side);
  const int layer = w.layers().NameToLayer(side + "Target");
  if (layer >= 0)
    gameObject().SetLayer(layer);
  else
    Log::Warning("No layer \"{0}Target\" for the ship '{1}'", side, gameObject().name());

  // 5. The ship's health bar and name label.
  if (auto* health = GetComponent<ShipHealthHooks>()) health->SetHealthBarColor(HealthBarColor(T, L));
  if (Text* label = tpi->nameText.get()) label->color = NameLabelColor(T);

  // 6. The HUD's towers, by the team of their power plants (a tower without one is skipped).
  if (PlayerGUIRef* hud = PlayerGUIRef::Instance(w)) {
    for (const Ref<GameObject>& ref : hud->towers) {
      GameObject* tower = ref.get();
      if (!tower) continue;
      const TeamMember* plant = tower->GetComponentInChildren<TeamMember>(true);
      auto* health = tower->GetComponentInChildren<ShipHealthHooks>(true);
      if (plant && health) health->SetHealthBarColor(HealthBarColor(plant->Team(), L));
    }
  }
}

// ---------------------------------------------------------------- camera
void ShipSetup::CameraSetUp() {
  ThirdPersonInput* tpi = flight();
  GameObject* anchor = world().Find("CameraAnchor");
  if (!anchor || !tpi) return;
  cameraAnchor_ = anchor;
  (void)StartCoroutine(FollowLater());
  const std::string spot = "TeamCamera" + std::to_string(tpi->team);
  Log::Info("{0}", spot);
  if (GameObject* teamCamera = world().Find(spot))
    anchor->transform().SetPositionAndRotation(teamCamera->transform().position(),
                                               teamCamera->transform().rotation());
}

Routine ShipSetup::FollowLater() {
  co_await WaitForSeconds(kCameraDelay);
  ThirdPersonInput* tpi = flight();
  GameObject* anchor = cameraAnchor_.get();
  if (!tpi || !anchor) co_return;
  if (auto* follow = anchor->GetComponent<SmoothFollow>()) follow->target = tpi->cameraTarget;
}

void ShipSetup::ResetCamera() {
  ThirdPersonInput* tpi = flight();
  if (!cameraAnchor_) cameraAnchor_ = world().Find("CameraAnchor");
  GameObject* anchor = cameraAnchor_.get();
  if (!tpi || !anchor) return;
  if (auto* follow = anchor->GetComponent<SmoothFollow>()) follow->target = tpi->cameraTarget;
}

// ---------------------------------------------------------------- name label
void ShipSetup::OnGUI(ImmediateGui& gui) {
  ThirdPersonInput* tpi = flight();
  Text* label = tpi ? tpi->nameText.get() : nullptr;
  if (!label || label->text.empty() || !label->isActiveAndEnabled()) return;
  // Labels are drawn over every panel: only over the flight view, never over a menu.
  if (const PlayerGUIRef* hud = PlayerGUIRef::Instance(world()); hud && !hud->FlightViewShown()) return;
  Camera* cam = Camera::main(world());
  if (!cam) return;
  const Vector3 at = &label->gameObject() == &gameObject()
                         ? transform().TransformPoint(labelOffset)
                         : label->transform().position();
  const Vector3 screen = cam->WorldToScreenPoint(at);
  if (screen.z <= 0) return;  // behind the camera
  const float width = gui.CalcWidth(label->text, labelFontSize);
  const float height = static_cast<float>(labelFontSize) * 1.5f;
  // Screen points are bottom-left, labels top-left: flip y, and centre the label on the point.
  const float screenHeight = static_cast<float>(Screen::Of(world()).height);
  const Color before = gui.color;
  gui.color = label->color;
  gui.Label(screen.x - width / 2, screenHeight - screen.y - height / 2, width + 4, height, label->text,
            labelFontSize);
  gui.color = before;
}

}  // namespace zeph
