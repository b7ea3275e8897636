/*
 * Decides which client may apply damage, computes armor and burst damage, and vets numbers that
 * arrive from the network. The functions keep no state of their own; refusals are collected in a
 * CombatRefusals record held by the world.
 */
#include "game/combat/combat_rules.h"

#include <cmath>

#include "game/common/game_statics.h"
#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/player.h"
#include "platform/net/client/rpc.h"

namespace zeph {

bool HasDamageAuthority(World& world) {
  NetService* net = world.findCtx<NetService>();
  if (!net || !net->InRoom() || net->OfflineMode()) return true;
  return net->IsMasterClient();
}

bool SentByMaster(World& world, const NetMessageInfo& info) {
  NetService* net = world.findCtx<NetService>();
  if (!net || !net->InRoom() || net->OfflineMode()) return true;
  // The sender object is preferred; without it the actor number is compared with the current
  // master's, and a room with no master gives false.
  if (info.sender) return info.sender->IsMasterClient();
  const Player* master = net->MasterClient();
  return master && master->ActorNumber() == info.senderActor;
}

float ArmorFactor(float armor) {
  // Armor 0 gives 0/0, which is NaN, and the next line turns that into a factor of 1.
  const float reduction = (0.052f * armor) / (0.948f * std::fabs(armor));
  if (std::isnan(reduction)) return 1.0f;
  return 1.0f - reduction;
}

int DamageAfterArmor(int amount, float armor) {
  // A hit of 100 against positive armor gives 94.51, truncated to 94.
  return static_cast<int>(ArmorFactor(armor) * static_cast<float>(amount));
}

int BurstShotDamage(int attack, int bulletCount, float modifier) {
  if (bulletCount <= 0) return 0;
  // The whole-number division comes first: attack 11 over 4 bullets with modifier 2 gives 2 x 2 =
  // 4, not 5.
  return static_cast<int>(modifier * static_cast<float>(attack / bulletCount));
}

bool IsAcceptableDamage(double amount) {
  if (!std::isfinite(amount)) return false;
  if (amount < 0 || amount > kMaxDamagePerHit) return false;
  return std::floor(amount) == amount;
}

void RefuseInput(World& world, const std::string& what, const std::string& reason, int senderActor) {
  CombatRefusals& r = world.ctx<CombatRefusals>();
  ++r.count;
  // The insert succeeds only for a new pair of text and sender, which keeps repeated bad calls
  // from flooding the log.
  if (r.logged.insert({what + ": " + reason, senderActor}).second)
    Log::Warning("refused {0} from actor {1}: {2}", what, senderActor, reason);
}

int RefusalCount(World& world) {
  const CombatRefusals* r = world.findCtx<CombatRefusals>();
  return r ? r->count : 0;
}

}  // namespace zeph
