/*
 * Turns calls to fire into spawned shots at the pace the turret's interval allows. Fire checks the
 * game clock against nextFire, then either spawns one shot from the first muzzle or hands over to
 * FireMulti, which starts a coroutine that spaces out a burst. Both ways end in SpawnShot, which
 * picks position and rotation, and SpawnCopy, which sets team and damage.
 */
#include "game/ai/ai_cannon_behavior.h"

#include <algorithm>

#include "game/combat/shot_behavior.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"

namespace zeph {

ZEPH_REFLECT(AICannonBehavior, Component, m_cannonRot, m_muzzle, m_shotPrefab, fireRate, bulletRate, bulletCount,
             nextFire, advanced, multi, AttackMin, AttackMax, invert, tower, team)

void AICannonBehavior::Awake() {
  if (m_shotPrefab.empty()) return;
  NetService& net = world().ctx<NetService>();
  // Several turrets can share one prefab, so a name that is already registered is left alone.
  if (!net.HasTemplate(m_shotPrefab.name))
    if (Template* t = world().templates().Find(m_shotPrefab.name)) net.RegisterTemplate(m_shotPrefab.name, t->root());
}

void AICannonBehavior::LookAtTarget(const Transform& target) {
  if (!m_cannonRot) return;
  const Vector3 dir = target.position() - m_cannonRot->position();
  // With no distance there is no direction to look in, so the old aim stays.
  if (dir.sqrMagnitude() <= 0) return;
  m_cannonRot->SetRotation(Quaternion::LookRotation(dir, invert ? Vector3::up() : Vector3::down()));
}

void AICannonBehavior::Fire() {
  const float now = world().time().time;
  if (!(now > nextFire)) return;
  if (multi) {
    FireMulti();
    return;
  }
  nextFire = now + fireRate;
  SpawnShot(0);
}

void AICannonBehavior::FireMulti() {
  const float now = world().time().time;
  if (!(now > nextFire) || m_shotPrefab.empty()) return;
  (void)StartCoroutine(Burst());
  nextFire = now + fireRate;
}

Routine AICannonBehavior::Burst() {
  for (int i = 0; i < bulletCount; ++i) {
    // Shots beyond the last muzzle reuse it: with 4 shots and 2 muzzles the indices run 0, 1, 1,
    // 1. An empty list gives -1, which SpawnShot turns down.
    SpawnShot(std::min(i, static_cast<int>(m_muzzle.size()) - 1));
    co_await WaitForSeconds(bulletRate);
  }
}

void AICannonBehavior::Disable(float seconds) {
  SetEnabled(false);
  Invoke("enable", [this] { SetEnabled(true); }, seconds);
}

GameObject* AICannonBehavior::SpawnCopy(Vector3 position, Quaternion rotation) {
  GameObject* shot = world().Instantiate(m_shotPrefab.name, position, rotation);
  if (!shot) return nullptr;
  ++shots_;
  shot->SetTag(team == 1 ? "Team1AntiAir" : "Team2AntiAir");
  shot->SetLayer(world().layers().NameToLayer(team == 1 ? "Team1Fire" : "Team2Fire"));
  if (auto* sb = shot->GetComponent<ShotBehavior>()) {
    // The floor of 1 avoids dividing by zero. The division drops remainders: AttackMin 10 over 4
    // shots gives 2 each.
    const int divisor = std::max(bulletCount, 1);
    sb->damageMin = AttackMin / divisor;
    sb->damageMax = AttackMax / divisor;
  }
  return shot;
}

void AICannonBehavior::SpawnShot(int muzzle) {
  if (m_shotPrefab.empty() || muzzle < 0 || muzzle >= static_cast<int>(m_muzzle.size()) || !m_muzzle[muzzle]) return;
  const Transform& at = *m_muzzle[muzzle];
  const Quaternion rotation = tower && m_cannonRot ? m_cannonRot->rotation() : at.rotation();
  SpawnCopy(at.position(), rotation);
  if (advanced) SpawnCopy(at.position() + kAdvancedOffset, rotation);
}

}  // namespace zeph
