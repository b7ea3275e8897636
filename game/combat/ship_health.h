// ShipHealth: makes an object destructible. Every player ship, enemy ship and shootable target
// carries one. Hits count once: only the master client (or the single client offline) turns a
// hit into damage, sending "VeskRpcTakeDamage" to every client, each of which applies shield,
// armour and hit points to its own copy. It runs the death (one explosion, hiding or removal,
// the end of a single-player game), the respawn of player ships 10 s later, heal and recharge
// over time, the 4 s regeneration, and the bars over the ship and on the HUD.
//
// Which death runs depends on the sibling components: a flight controller marks a player ship,
// an EnemyShipHooks implementer a computer-controlled ship, neither any other target.
//
// Sections: fields · damage and death · health and energy · flight hooks · lifecycle.
#pragma once

#include <cstdint>

#include "game/common/ship_hooks.h"
#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Collider;
class GameManager;
class Image;
class NetView;
class ShipBars;
class Slider;
class ThirdPersonInput;
struct NetMessageInfo;

class ShipHealth : public Component, public ShipHealthHooks {
 public:
  static constexpr float kRespawnDelay = 10;
  static constexpr float kRegenerateEvery = 4;
  static constexpr float kExplosionSeconds = 2;
  static constexpr float kGameOverDelay = 2;
  static constexpr float kLerpDelay = 1;
  static constexpr float kLerpRate = 1000;  // bar percent per second

  // ---------------------------------------------------------------- fields
  int startingHealth = 100;
  float startingArmor = 0;
  float currentArmor = 0;
  float currentHealth = 0;
  int startingEnergy = 100;
  float currentEnergy = 0;
  Ref<Slider> healthSlider, energySlider, healthSliderLerp;  // bars over the ship, 0..100
  Ref<Image> healthImage, energyImage;
  Color fullHealthColor{0, 1, 0, 1};
  Color fullEnergyColor{0, 0, 1, 1};
  bool isDead = false;
  bool damaged = false;  // a hit reached the hull this frame
  TemplateRef explosion;
  Ref<GameObject> explosionInstance;
  bool shieldActive = false;
  Ref<Component> shield;  // a ShieldHooks implementer
  int healthGain = 0, remaining = 0;
  int energyGain = 0, remainingenergy = 0;
  bool danger = false;
  Ref<GameObject> playerModel;
  Ref<Collider> capcollider;
  Ref<GameObject> hpspCanvas, namePlate;
  uint32_t lasthitId = 0;
  bool lerphealth = false;

  // ---------------------------------------------------------------- damage and death
  // The entry for hits: ignored without damage authority; records the shooter, then as below.
  void TakeDamage(int amount, uint32_t hitterId);
  // Hits without a known shooter: with authority, "VeskRpcTakeDamage"(amount) to All.
  void TakeDamage(int amount);
  // Accepted only from the master client, with a finite whole amount in range.
  void VeskRpcTakeDamage(float amount, const NetMessageInfo& info);
  void ZephTakeDamage(int amount);
  int DamageVSArmor(int amount) const;
  void VeskRpcDeath(const NetMessageInfo& info);
  void ZephDeath();
  void VeskRpcShowKillMessage(int killer, int killed);
  void ResetHealth() override;
  // Seconds until this copy's pending respawn; -1 while alive or when dead for good.
  float RespawnIn() const;
  // A copy of our own ship that came back with a rejoin takes the room's values: hull, armour,
  // energy and death; dead with respawnIn >= 0 respawns that much later, below 0 stays dead.
  // Nothing is announced: the other copies hold these values already.
  void TakeOverState(float health, float armor, float energy, bool dead, float respawnIn);

  // ---------------------------------------------------------------- health and energy
  void Heal(int amount);
  void Recharge(int amount);
  void AddHealth(int amount);
  void AddEnergy(int amount);
  void Discharge(int amount);
  void VeskDischarge(int amount) override;
  int GetEnergy() const override;
  void SetHealthColor(Color color);
  void UpdateHealthUI();
  void UpdateEnergyUI();

  // ---------------------------------------------------------------- flight hooks
  void SetHitCapsuleEnabled(bool enabled) override;
  void SetStartingValues(int health, int armor, int energy) override;
  void SetHealthBarColor(Color color) override { SetHealthColor(color); }

  // ---------------------------------------------------------------- lifecycle
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // The object's owner is the local player (or it has no NetView: a local object).
  bool OwnedByLocalPlayer() const;
  bool IsPlayerShip() const;
  // Explosions spawned by this component since creation (one per death).
  int explosionCount() const { return explosions_; }

 private:
  void Death();
  void Regenerate();
  // One heal / recharge step; false when it was the last.
  bool RepairShip();
  bool RechargeShip();
  void SetPlayerShipShown(bool shown);
  Component* EnemyAI() const;
  ShipBars* bars() const;
  void PaintHealth(Color c);
  Routine Respawn(float delay);
  Routine BlinkHealth();
  Routine GameOverLater();
  Routine LerpLater();
  Routine RemoveExplosion(Ref<GameObject> instance);

  Ref<NetView> view_;
  Ref<ThirdPersonInput> flight_;
  Ref<Component> weapons_, abilities_;
  Ref<GameManager> gameManager_;
  CoroutineHandle blink_;
  int explosions_ = 0;
  double respawnAt_ = -1;  // game time of the pending respawn, -1: none
};

}  // namespace zeph
