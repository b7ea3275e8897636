// Rules shared by health, weapons and shots: who may turn hits into damage, the armour factor,
// the damage spread over a burst, and the refusal of bad input from the network.
#pragma once

#include <set>
#include <string>
#include <utility>

namespace zeph {

class World;
struct NetMessageInfo;

// Hits become damage only on the single client of a game without a room (or offline) and on
// the master client of an online room.
bool HasDamageAuthority(World& world);
// Whether a call received over the network came from the room's master client (a call run
// locally, without a room, counts as the master's).
bool SentByMaster(World& world, const NetMessageInfo& info);

// The armour factor: 1 for armour 0, 1 - (0.052 a) / (0.948 |a|) in single precision
// otherwise, so any positive armour gives 0.9451477 and any negative one 1.0548524.
float ArmorFactor(float armor);
// Hull damage of a hit after armour, truncated towards zero.
int DamageAfterArmor(int amount, float armor);

// The damage range of one shot of a burst: truncate(modifier x (attack / count)), with a
// whole-number division; a burst of 0 shots spreads nothing.
int BurstShotDamage(int attack, int bulletCount, float modifier);

// The largest damage one call may carry; anything above is refused as absurd.
inline constexpr int kMaxDamagePerHit = 100000;
// A damage amount from the network: finite, whole, 0..kMaxDamagePerHit.
bool IsAcceptableDamage(double amount);

// Refused input: each kind of refusal from each sender is logged once, all are counted.
struct CombatRefusals {
  int count = 0;
  std::set<std::pair<std::string, int>> logged;  // (reason, sender actor)
};
// Counts the refusal and logs "refused <what> from actor <n>: <reason>" the first time that
// reason comes from that sender.
void RefuseInput(World& world, const std::string& what, const std::string& reason, int senderActor);
int RefusalCount(World& world);

}  // namespace zeph
