// The skill controllers. Sections: base · sword · beam and stun gun · shuriken · mines ·
// salvo and spread · twin-orb launcher.
#include "game/combat/skills/skill_controllers.h"

#include <string>

#include "game/combat/payload_rules.h"
#include "game/combat/shot_behavior.h"
#include "game/combat/skills/attachable_skill.h"
#include "game/flight/model_ref.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_view.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(SkillController, Component, damageMin, damageMax, ownerId, channeling, channelingduration, spawnpoints,
             MissilePrefab, VFXPrefab, delayvfx, delaymissile)
ZEPH_REFLECT(SwordController, SkillController, startmove)
ZEPH_REFLECT(BeamGunController, SkillController)
ZEPH_REFLECT(StunGunController, BeamGunController)
ZEPH_REFLECT(ShurikenController, SkillController)
ZEPH_REFLECT(MineController, SkillController)
ZEPH_REFLECT(SalvoController, SkillController)
ZEPH_REFLECT(SpreadController, SkillController)
ZEPH_REFLECT(BWingController, SkillController)

namespace {
// Searches depth first: a child's own name is tested before its subtree, and the subtree before
// the next sibling. The starting transform itself is not tested, and null means no match.
Transform* FindDescendant(Transform& t, std::string_view name) {
  for (Transform* c : t.children()) {
    if (c->gameObject().name() == name) return c;
    if (Transform* d = FindDescendant(*c, name)) return d;
  }
  return nullptr;
}

// Makes child a child of parent at parent's pose, with parent's local scale.
void FixTo(GameObject& child, Transform& parent, Quaternion rotation) {
  // Parenting comes first, so the world pose set next is the one that lasts. The copied scale
  // applies on top of the parent's: a parent scaled 2 under unscaled ancestors gives the child a
  // world scale of 4.
  child.transform().SetParent(&parent, false);
  child.transform().SetPositionAndRotation(parent.position(), rotation);
  child.transform().SetLocalScale(parent.localScale());
}
}  // namespace

// ---------------------------------------------------------------- base

Routine SkillController::WaitForOwner() {
  while (ownerId == 0) co_await NextFrame();
}

void SkillController::RegisterTemplates(bool vfx) {
  RegisterNetTemplate(world(), MissilePrefab);
  if (vfx) RegisterNetTemplate(world(), VFXPrefab);
}

Transform* SkillController::Point(int i) const {
  // Null covers an index outside the list as well as an empty entry, so callers either skip the
  // point or fall back to their own transform.
  if (i < 0 || i >= static_cast<int>(spawnpoints.size())) return nullptr;
  GameObject* p = spawnpoints[i].get();
  return p ? &p->transform() : nullptr;
}

GameObject* SkillController::OwnerShip() const {
  // An ownerId of 0 skips the lookup. Nothing is cached, so each call reflects whether the ship
  // still exists, and callers must handle null.
  NetView* v = ownerId ? NetView::Find(static_cast<int>(ownerId)) : nullptr;
  return v ? &v->gameObject() : nullptr;
}

ModelRef* SkillController::OwnerModel() const {
  GameObject* ship = OwnerShip();
  return ship ? ModelRef::FindUnder(*ship) : nullptr;
}

GameObject* SkillController::SpawnPayload(Vector3 position, Quaternion rotation) {
  if (MissilePrefab.empty()) return nullptr;
  GameObject* go = world().Instantiate(MissilePrefab.name, position, rotation);
  if (!go) return nullptr;
  // Counted only once the object exists, so an empty template or a failed spawn leaves the total
  // unchanged.
  ++payloads_;
  go->SetTag(gameObject().tag());
  go->SetLayer(gameObject().layer());
  ArmShot(*go, damageMin, damageMax, ownerId);
  // A payload that is itself an attachable skill keeps its own damage and owner fields, so they
  // are filled here as well.
  if (auto* skill = go->GetComponent<AttachableSkill>()) {
    skill->damageMin = damageMin;
    skill->damageMax = damageMax;
    skill->ownerId = ownerId;
  }
  return go;
}

GameObject* SkillController::SpawnEffect(Vector3 position, Quaternion rotation, float seconds) {
  if (VFXPrefab.empty()) return nullptr;
  GameObject* fx = world().Instantiate(VFXPrefab.name, position, rotation);
  if (fx) world().Destroy(fx, seconds);
  return fx;
}

void SkillController::FireAtPoints(int count) {
  // Missing points are skipped, not replaced: a count of 6 with only four valid points among the
  // first six gives four payloads.
  for (int i = 0; i < count; ++i)
    if (Transform* p = Point(i)) (void)SpawnPayload(p->position(), p->rotation());
}

// ---------------------------------------------------------------- sword

void SwordController::Start() {
  RegisterTemplates(true);
  (void)StartCoroutine(Run());
}

// The steps run strictly in turn, so their delays add up. With delayvfx 0.2 and delaymissile 0.5,
// counted from when the owner is known, the effect shows at 0.2 for 0.3 s, the cut comes at 0.7,
// and the dash runs from 1.2 to 1.9.
Routine SwordController::Run() {
  co_await WaitForOwner();
  co_await FireRoutine();
  co_await MoveRoutine();
}

Routine SwordController::FireRoutine() {
  co_await WaitForSeconds(delayvfx);
  Transform* p0 = Point(0);
  Transform& at = p0 ? *p0 : transform();
  (void)SpawnEffect(at.position(), at.rotation(), delaymissile - delayvfx);
  co_await WaitForSeconds(delaymissile);
  // The ship is looked up after the waits, since it may have gone or changed meanwhile. Without a
  // ship, model or sword, the cut uses the spawn point's pose, or this object's own.
  GameObject* ship = OwnerShip();
  ModelRef* model = ship ? ModelRef::FindUnder(*ship) : nullptr;
  Transform* sword = model ? model->sword.get() : nullptr;
  Transform& pose = p0 ? *p0 : transform();
  // Only the position comes from the sword; the rotation is the spawn point's in either case.
  GameObject* cut = SpawnPayload(sword ? sword->position() : pose.position(), pose.rotation());
  Log::Info("{0}", ship ? ship->name() : std::string("parent null"));
  if (ship && !sword) Log::Info("sword null");
  // This ends the firing step alone: Run still goes on to the dash.
  if (!cut) co_return;
  Log::Info("{0}", cut->name());
  // Without a sword the cut stays with the skill object, which ends it.
  FixTo(*cut, sword ? *sword : pose, pose.rotation());
}

Routine SwordController::MoveRoutine() {
  co_await WaitForSeconds(delaymissile);
  // The routine only switches the flag; Update does the moving while it is set. At 80 units a
  // second for 0.7 s the ship covers about 56 units.
  startmove = true;
  co_await WaitForSeconds(kDashTime);
  startmove = false;
}

void SwordController::Update() {
  if (!startmove) return;
  GameObject* ship = OwnerShip();
  // A missing ship skips the move for this frame, while the dash time keeps running.
  if (!ship) return;
  Transform& t = ship->transform();
  // The forward axis is read every frame, so the dash bends with the ship's turning. A 0.02 s
  // frame moves it 1.6 units.
  const Vector3 moved = t.position() + t.forward() * (kDashSpeed * world().time().deltaTime);
  t.SetPosition(moved);
  // The body gets the same position as the transform, so the two agree and physics does not go on
  // from the old place.
  if (auto* rb = ship->GetComponent<Rigidbody>()) rb->SetPosition(moved);
}

// ---------------------------------------------------------------- beam gun and stun gun

void BeamGunController::Start() {
  RegisterTemplates(true);
  (void)StartCoroutine(Run());
}

// Only Start differs from the beam gun. The inherited Run keeps the same timetable and spawns the
// MissilePrefab set on this component.
void StunGunController::Start() { (void)StartCoroutine(Run()); }

Routine BeamGunController::Run() {
  co_await WaitForOwner();
  co_await WaitForSeconds(delayvfx);
  {
    // The block keeps these pointers from being used past the next wait, during which the ship or
    // its model may be removed.
    ModelRef* model = OwnerModel();
    Transform* muzzle = model ? model->muzzle.get() : nullptr;
    Transform& at = muzzle ? *muzzle : transform();
    if (GameObject* fx = SpawnEffect(at.position(), at.rotation(), delaymissile - delayvfx)) FixTo(*fx, at, at.rotation());
  }
  co_await WaitForSeconds(delaymissile);
  // Looked up afresh, so the shot leaves from the muzzle's present pose, or from this object if
  // there is none.
  ModelRef* model = OwnerModel();
  Transform* muzzle = model ? model->muzzle.get() : nullptr;
  Transform& at = muzzle ? *muzzle : transform();
  GameObject* shot = SpawnPayload(at.position(), at.rotation());
  if (!shot) co_return;
  auto* sb = shot->GetComponent<ShotBehavior>();
  // Only shots marked attach stay fixed to the muzzle; others are left unparented and keep just
  // the starting pose.
  if (sb && sb->attach) FixTo(*shot, at, at.rotation());
}

// ---------------------------------------------------------------- shuriken

void ShurikenController::Start() {
  RegisterTemplates(true);
  (void)StartCoroutine(Run());
}

Routine ShurikenController::Run() {
  co_await WaitForOwner();
  co_await WaitForSeconds(delayvfx);
  Transform* p0 = Point(0);
  Transform& at = p0 ? *p0 : transform();
  (void)SpawnEffect(at.position(), at.rotation(), delaymissile - delayvfx);
  co_await WaitForSeconds(delaymissile);
  // The point is fetched again because it may have moved or gone during the wait.
  Transform* p = Point(0);
  Transform& pose = p ? *p : transform();
  (void)SpawnPayload(pose.position(), pose.rotation());
}

// ---------------------------------------------------------------- mines

void MineController::Start() {
  RegisterTemplates(false);
  (void)StartCoroutine(Run());
}

Routine MineController::Run() {
  co_await WaitForOwner();
  // The owner must be known first, because SpawnPayload copies ownerId into each mine. Neither
  // delay is used here.
  FireAtPoints(kMines);
}

// ---------------------------------------------------------------- salvo and spread

void SalvoController::Start() {
  RegisterTemplates(false);
  // Fires without waiting, so the shots carry the damage and ownerId that are set when Start runs.
  FireAtPoints(kShots);
}

// The list's size sets the count, so adding a spawn point adds a shot; empty entries give none.
void SpreadController::Start() { FireAtPoints(static_cast<int>(spawnpoints.size())); }

// ---------------------------------------------------------------- twin-orb launcher

void BWingController::Start() {
  RegisterTemplates(false);
  (void)StartCoroutine(Run());
}

Routine BWingController::Run() {
  co_await WaitForOwner();
  // Index 2 is the third spawn point; this object's own pose serves when it is missing.
  Transform* p = Point(kPoint);
  Transform& pose = p ? *p : transform();
  GameObject* shield = SpawnPayload(pose.position(), pose.rotation());
  if (!shield) co_return;
  GameObject* ship = OwnerShip();
  Transform* anchor = ship ? FindDescendant(ship->transform(), "SkillAnchor") : nullptr;
  // Parenting lets BWingShield::Update follow the anchor. Without an anchor the shield stays
  // unparented where it was spawned. Unlike FixTo, this leaves the shield's local scale alone.
  if (anchor) {
    shield->transform().SetParent(anchor, false);
    shield->transform().SetPositionAndRotation(anchor->position(), anchor->rotation());
  }
}

}  // namespace zeph
