/*
 * Finds the hit boxes a payload may strike and prepares what it spawns, keeping no state of its
 * own. The payload's tag picks the layer mask, the mask limits the sphere query, and a homing
 * payload then checks the nearest collider's tag before HitObject turns it into a target.
 */
#include "game/combat/payload_rules.h"

#include "game/combat/shot_behavior.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

void RegisterNetTemplate(World& world, const TemplateRef& ref) {
  if (ref.empty()) return;
  NetService* net = world.findCtx<NetService>();
  if (!net || net->HasTemplate(ref.name)) return;
  if (Template* t = world.templates().Find(ref.name)) net->RegisterTemplate(ref.name, t->root());
}

GameObject& HitObject(const Collider& collider) {
  if (Rigidbody* rb = collider.attachedRigidbody()) return rb->gameObject();
  return collider.gameObject();
}

ShotBehavior* ArmShot(GameObject& go, int damageMin, int damageMax, uint32_t ownerId) {
  auto* shot = go.GetComponent<ShotBehavior>();
  if (!shot) return nullptr;
  shot->damageMin = damageMin;
  shot->damageMax = damageMax;
  shot->ownerId = ownerId;
  return shot;
}

void CollectOverlaps(std::vector<Ref<Collider>>& out, Vector3 at, float radius, uint32_t mask) {
  out.clear();
  for (const Ref<Collider>& c : Physics::OverlapSphere(at, radius, mask, QueryTriggerInteraction::Collide))
    if (c) out.push_back(c);
}

bool LocksOnto(std::string_view colliderTag, const GameObject& payload) {
  // A payload with neither tag locks onto nothing, although OpposingTargetMask still gives it the
  // "Team2Target" mask.
  if ((colliderTag == "Team1" || colliderTag == "VIP") && payload.CompareTag("Team2AntiAir")) return true;
  return colliderTag == "Team2" && payload.CompareTag("Team1AntiAir");
}

uint32_t OpposingTargetMask(World& world, const GameObject& payload) {
  const int l = world.layers().NameToLayer(payload.CompareTag("Team2AntiAir") ? "Team1Target" : "Team2Target");
  // An unknown layer name yields a negative index, which must not be used as a shift; mask 0
  // matches no layer. Layer 9, for example, gives 512.
  return l < 0 ? 0u : (1u << l);
}

}  // namespace zeph
