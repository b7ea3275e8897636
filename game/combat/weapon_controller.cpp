// WeaponController. Sections: registration · mounts · aiming and firing · bursts · lifecycle.
#include "game/combat/weapon_controller.h"

#include <cmath>

#include "game/combat/combat_rules.h"
#include "game/combat/shot_behavior.h"
#include "game/flight/model_ref.h"
#include "game/flight/pilot_sticks.h"
#include "game/flight/third_person_input.h"
#include "game/flight/zeph_input.h"
#include "platform/core/log.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "platform/net/client/rpc.h"
#include "platform/render/components/animator.h"
#include "platform/engine/event_codec.h"

namespace zeph {

// ---------------------------------------------------------------- registration

ZEPH_REFLECT_STRUCT(Weapon, m_shotPrefab, m_muzzle, m_cannonRot, fireRate, bulletRate, bulletCount,
                    nextFire, damageMin, damageMax)
ZEPH_REFLECT(WeaponController, Component, Weapons, AttackMin, AttackMax, CriticalRate, damageModifier,
             Fired, nextFireL, nextFireR, vert2, hori2, disableControls, thirdPersonInput, model)

namespace {
// Runs during static initialisation, so the call is known before a controller exists. The name
// must match the one ShootWeapon sends.
const bool kRpcsRegistered = [] {
  NetRpc<WeaponController>::Register("VeskRpcFire", &WeaponController::VeskRpcFire, RpcSender::Owner);
  return true;
}();

bool InRoom(World& world) {
  NetService* net = world.findCtx<NetService>();
  return net && net->InRoom();
}
}  // namespace

int WeaponIndex(const std::string& name) {
  if (name == "WeaponL") return 0;
  if (name == "WeaponR") return 1;
  return -1;
}

// Any index other than 0 gives "WeaponR", so the range must be checked before calling.
const char* WeaponName(int index) { return index == 0 ? "WeaponL" : "WeaponR"; }

// ---------------------------------------------------------------- mounts

void WeaponController::LoadMount(int idx, const WeaponMountLoad& load) {
  if (idx < 0 || idx > 1) return;
  // Both mounts must exist before indexing, because the list is a public, reflected field and may
  // hold fewer than two.
  if (Weapons.size() < 2) Weapons.resize(2);
  Weapon& w = Weapons[idx];
  w.m_shotPrefab = load.shotPrefab;
  w.fireRate = load.fireRate;
  w.bulletRate = load.bulletRate;
  w.bulletCount = load.bulletCount;
  w.damageMin = load.damageMin;
  w.damageMax = load.damageMax;
}

void WeaponController::ClearMount(int idx) {
  if (idx < 0 || idx > 1) return;
  if (Weapons.size() < 2) Weapons.resize(2);
  Weapon& w = Weapons[idx];
  // ShootWeapon tests for an empty template, so this is what stops the mount; a fireRate of 0
  // alone would let it trigger every frame.
  w.m_shotPrefab = {};
  w.fireRate = w.bulletRate = 0;
  w.bulletCount = w.damageMin = w.damageMax = 0;
}

void WeaponController::SetAttack(int attackMin, int attackMax, int criticalRate) {
  AttackMin = attackMin;
  AttackMax = attackMax;
  CriticalRate = criticalRate;
}

void WeaponController::Disable(float seconds) {
  disableControls = true;
  Invoke("", [this] { disableControls = false; }, seconds);
}

void WeaponController::RemoveDamageModifier(float value) {
  damageModifier -= value;
  if (damageModifier < 1) damageModifier = 1;
}

// ---------------------------------------------------------------- aiming and firing

float WeaponController::AimYaw(float v2, float h2) { return std::atan2(v2, -h2) * Scalar::Rad2Deg; }

void WeaponController::Update() {
  // A ship without a network view counts as local. With a view, only the client that owns it reads
  // the sticks.
  if (!view_ ? false : !view_->IsMine()) return;
  if (disableControls) return;
  const PilotSticks* sticks = GetComponent<PilotSticks>();
  const float h = sticks ? sticks->rightH : ZephInput::GetAxis2H(world());
  const float v = sticks ? sticks->rightV : ZephInput::GetAxis2V(world());
  // The names are crossed: vert2 holds the horizontal axis and hori2 the negated vertical one.
  // AimYaw negates hori2 again, so the yaw is atan2(h, v): stick up (0, 1) gives 0 degrees, stick
  // right (1, 0) gives 90.
  vert2 = h;
  hori2 = -v;
  for (Weapon& w : Weapons) TurnWeaponTurret(w);
  if (thirdPersonInput && thirdPersonInput->spacecrafttype == 1) RotateModel(vert2, hori2);
  // Each axis is tested alone, not the stick's length: h = 0.4 with v = 0.4 does not fire, while h
  // = 0.5 with v = 0 does.
  if (std::fabs(v) >= kFireDeflection || std::fabs(h) >= kFireDeflection) {
    ShootWeapon("WeaponL");
    ShootWeapon("WeaponR");
  }
}

void WeaponController::TurnWeaponTurret(Weapon& w) {
  Transform* turret = w.m_cannonRot.get();
  if (!turret) return;
  if (hori2 == 0 && vert2 == 0) {
    const Vector3 e = turret->localEulerAngles();
    // Past 180 degrees the rest angle is 359.999 instead of 0, so the turret goes home the short
    // way: from 300 it climbs about 60 degrees rather than sweeping back through 300.
    const Vector3 rest = e.y > 180 ? Vector3{0, 359.999f, 0} : Vector3::zero();
    // The step is a share of the remaining way, so the return slows as it nears rest. At a frame
    // time of 0.02 s the share is 2 * 0.02 = 4 percent.
    turret->SetLocalEulerAngles(Vector3::Slerp(e, rest, kRelaxRate * world().time().deltaTime));
  } else {
    turret->SetLocalEulerAngles({0, AimYaw(vert2, hori2), 0});
  }
}

void WeaponController::ShootWeapon(const std::string& weaponname) {
  const int idx = WeaponIndex(weaponname);
  if (idx < 0 || idx >= static_cast<int>(Weapons.size())) return;
  float& next = idx == 0 ? nextFireL : nextFireR;
  const float now = world().time().time;
  // The mount is ready only once the clock has passed its stored time. A trigger at 10.0 s with a
  // fireRate of 0.5 blocks it up to and including 10.5 s.
  if (!(next < now) || Weapons[idx].m_shotPrefab.empty()) return;
  // When the call goes out, the burst on this client comes from VeskRpcFire, as All includes the
  // sender. Without a view or a room, or when the send reports failure, the mount fires directly,
  // so one trigger gives one burst here either way.
  if (!(view_ && InRoom(world()) && view_->RPC("VeskRpcFire", NetTarget::All, weaponname))) WeaponFire(weaponname);
  next = now + Weapons[idx].fireRate;
  Fired.Invoke();
}

void WeaponController::VeskRpcFire(const std::string& weaponname, const NetMessageInfo& info) {
  // Who may send it (the ship's owner; the master for room ships) is checked by the room service.
  if (WeaponIndex(weaponname) < 0) {
    RefuseInput(world(), "VeskRpcFire on " + gameObject().name(), "unknown weapon \"" + weaponname + "\"",
                info.senderActor);
    return;
  }
  WeaponFire(weaponname);
}

void WeaponController::WeaponFire(const std::string& weaponname) {
  const int idx = WeaponIndex(weaponname);
  if (idx < 0 || idx >= static_cast<int>(Weapons.size())) return;
  (void)StartCoroutine(FireWeapon(idx));
  if (thirdPersonInput && thirdPersonInput->spacecrafttype == 1 && thirdPersonInput->animator &&
      IsSwordTemplate(Weapons[idx].m_shotPrefab))
    thirdPersonInput->animator->SetTrigger("SwordSlash");
}

// Looks at the components on the template's root only, not on its children, and compares type
// names. An empty or unknown template is not a sword.
bool WeaponController::IsSwordTemplate(const TemplateRef& shot) const {
  if (shot.empty()) return false;
  Template* t = world().templates().Find(shot.name);
  if (!t) return false;
  for (const auto& c : t->root().components())
    if (c->typeInfo().name() == "SwordBehaviour") return true;
  return false;
}

// Falls back to a direct lookup because FindFlightController may not have filled the reference
// yet. Without a pilot the team is 1.
int WeaponController::Team() const {
  if (thirdPersonInput) return thirdPersonInput->team;
  if (auto* tpi = GetComponent<ThirdPersonInput>()) return tpi->team;
  return 1;
}

// ---------------------------------------------------------------- bursts

Routine WeaponController::FireWeapon(int idx) {
  // The mount is looked up afresh for each shot, since it can change while the routine waits.
  // ClearMount during a burst sets bulletCount to 0, which ends the loop at the next test.
  for (int i = 0; i < Weapons[idx].bulletCount; ++i) {
    const Weapon& w = Weapons[idx];
    // A mount without a muzzle fires from the ship's own position and orientation.
    Transform* muzzle = w.m_muzzle ? w.m_muzzle.get() : &transform();
    const int team = Team();
    if (GameObject* shot = world().Instantiate(w.m_shotPrefab.name, muzzle->position(), muzzle->rotation())) {
      ++shotsSpawned_;
      // Team 2, for example, gives the tag "Team2AntiAir" and the layer "Team2Fire".
      shot->SetTag("Team" + std::to_string(team) + "AntiAir");
      shot->SetLayer(world().layers().NameToLayer("Team" + std::to_string(team) + "Fire"));
      if (auto* sb = shot->GetComponent<ShotBehavior>()) {
        // Damage comes from the ship's attack range and modifier; the mount's own damageMin and
        // damageMax are not used here.
        sb->damageMin = BurstShotDamage(AttackMin, w.bulletCount, damageModifier);
        sb->damageMax = BurstShotDamage(AttackMax, w.bulletCount, damageModifier);
        sb->ownerId = view_ ? static_cast<uint32_t>(view_->ViewID()) : 0;
        // An attached shot becomes a child of the muzzle and moves with it, then is placed on the
        // muzzle's pose again.
        if (sb->attach) {
          shot->transform().SetParent(muzzle, false);
          shot->transform().SetPositionAndRotation(muzzle->position(), muzzle->rotation());
        }
      }
    }
    co_await WaitForSeconds(Weapons[idx].bulletRate);
  }
}

// ---------------------------------------------------------------- lifecycle

Routine WeaponController::FindFlightController() {
  // Tries at once and then once per frame until the component appears. Code that uses the
  // reference meanwhile must accept it being empty, as Update does.
  while (!thirdPersonInput) {
    thirdPersonInput = GetComponent<ThirdPersonInput>();
    if (thirdPersonInput) break;
    co_await NextFrame();
  }
}

Routine WeaponController::FindModel() {
  Log::Info("waiting for model");
  ModelRef* ref = nullptr;
  while (!(ref = ModelRef::FindUnder(gameObject()))) co_await NextFrame();
  Log::Info("model active");
  model = ref->model;
  // Gun mounts shoot from the model's second muzzle; a sword keeps its own.
  for (Weapon& w : Weapons)
    if (!IsSwordTemplate(w.m_shotPrefab) && ref->muzzle2) w.m_muzzle = ref->muzzle2;
}

// Turns the whole model by the turret's rule: it follows the aim while the stick is deflected and
// eases back to rest by the shorter side when released.
void WeaponController::RotateModel(float v2, float h2) {
  Transform* m = model ? &model->transform() : nullptr;
  if (!m) return;
  if (v2 == 0 && h2 == 0) {
    const Vector3 e = m->localEulerAngles();
    const Vector3 rest = e.y > 180 ? Vector3{0, 359.999f, 0} : Vector3::zero();
    m->SetLocalEulerAngles(Vector3::Slerp(e, rest, kRelaxRate * world().time().deltaTime));
  } else {
    m->SetLocalEulerAngles({0, AimYaw(v2, h2), 0});
  }
}

void WeaponController::Awake() {
  view_ = NetView::Get(*this);
  vert2 = hori2 = 0;
  if (Weapons.size() < 2) Weapons.resize(2);
  (void)StartCoroutine(FindFlightController());
}

void WeaponController::Start() {
  // A separately animated model (family 1) turns with the aim and lends its muzzle.
  const auto* pilot = GetComponent<ThirdPersonInput>();
  // Ships of other families keep the muzzles their mounts already have, and model stays as it was
  // set.
  if (pilot && pilot->spacecrafttype == 1) (void)StartCoroutine(FindModel());
}

}  // namespace zeph
