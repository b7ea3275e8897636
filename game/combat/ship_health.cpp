// ShipHealth. Sections: registration · damage and death · respawn · health and energy ·
// display · flight hooks · lifecycle · helpers.
#include "game/combat/ship_health.h"

#include "game/flight/pilot_sticks.h"

#include "game/common/match_hooks.h"

#include <cmath>
#include <string>

#include "game/combat/combat_hooks.h"
#include "game/combat/combat_rules.h"
#include "game/combat/ship_bars.h"
#include "game/common/game_events.h"
#include "game/combat/weapon_controller.h"
#include "game/flight/cameras/smooth_follow.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/common/game_statics.h"
#include "game/ui/player_gui_ref.h"
#include "game/ui/system_message.h"
#include "platform/core/log.h"
#include "platform/engine/event_queue.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/collider.h"
#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"

namespace zeph {

// ---------------------------------------------------------------- registration

ZEPH_REFLECT(ShipHealth, Component, startingHealth, startingArmor, currentArmor, currentHealth,
             startingEnergy, currentEnergy, healthSlider, energySlider, healthSliderLerp, healthImage,
             energyImage, fullHealthColor, fullEnergyColor, isDead, damaged, explosion, shieldActive,
             shield, healthGain, remaining, energyGain, remainingenergy, danger, playerModel,
             capcollider, hpspCanvas, namePlate, lasthitId, lerphealth)

namespace {
// The initializer runs once during static initialisation, so no ship has to register anything
// itself. The names must match the strings passed to RPC() further down, and each entry names the
// master as the permitted sender.
const bool kRpcsRegistered = [] {
  using T = ShipHealth;
  NetRpc<T>::Register("VeskRpcTakeDamage", &T::VeskRpcTakeDamage, RpcSender::Master);
  NetRpc<T>::Register("VeskRpcDeath", &T::VeskRpcDeath, RpcSender::Master);
  NetRpc<T>::Register("VeskRpcShowKillMessage", &T::VeskRpcShowKillMessage, RpcSender::Master);
  return true;
}();

constexpr Color kBlinkRed{1, 0, 0, 1};

// Without a net service this is false, so a plain single-player world takes the local path
// wherever a call would otherwise be sent.
bool InRoom(World& world) {
  NetService* net = world.findCtx<NetService>();
  return net && net->InRoom();
}

// Tells which kind of match was chosen, not whether a room is joined. The two can differ, which is
// why Death() asks Online first and InRoom after it.
bool Online(World& world) {
  const auto* s = world.findCtx<GameManagerStatics>();
  return s && s->multiplayer;
}

void SetShown(const Ref<GameObject>& go, bool shown) {
  if (go) go->SetActive(shown);
}

void SetBar(const Ref<Slider>& s, float value) {
  if (s) s->value = value;
}

}  // namespace

// ---------------------------------------------------------------- damage and death

void ShipHealth::TakeDamage(int amount, uint32_t hitterId) {
  // Checked here as well as in the overload below, because lasthitId must not change on a client
  // that does not decide hits.
  if (!HasDamageAuthority(world())) return;
  // A ship that is already dead keeps its last shooter, so a late hit during the respawn wait
  // cannot take over the kill credit.
  if (!isDead) lasthitId = hitterId;
  TakeDamage(amount);
}

void ShipHealth::TakeDamage(int amount) {
  if (!HasDamageAuthority(world())) return;
  // A refused amount is reported with the local actor number, or 0 when there is no net service,
  // and nothing is sent or applied.
  if (!IsAcceptableDamage(amount)) {
    NetService* net = world().findCtx<NetService>();
    RefuseInput(world(), "damage on " + gameObject().name(), "amount " + std::to_string(amount),
                net ? net->LocalPlayer().ActorNumber() : 0);
    return;
  }
  // NetTarget::All includes this client, so its own copy is hit through the RPC handler. Returning
  // here keeps the damage from being applied twice; with no view, no room or a failed send, the
  // hit is applied locally instead.
  if (view_ && InRoom(world()) && view_->RPC("VeskRpcTakeDamage", NetTarget::All, amount)) return;
  ZephTakeDamage(amount);
}

// The amount arrives as a float and is range-checked in that form. The cast to int comes last,
// since converting a float that does not fit an int is undefined in C++.
void ShipHealth::VeskRpcTakeDamage(float amount, const NetMessageInfo& info) {
  if (!SentByMaster(world(), info)) {
    RefuseInput(world(), "VeskRpcTakeDamage on " + gameObject().name(), "sender is not the master client",
                info.senderActor);
    return;
  }
  if (!IsAcceptableDamage(amount)) {
    RefuseInput(world(), "VeskRpcTakeDamage on " + gameObject().name(), "amount " + std::to_string(amount),
                info.senderActor);
    return;
  }
  ZephTakeDamage(static_cast<int>(amount));
}

// Runs on each copy that receives the hit: shield, armour, hull, bars, then death. Shield and
// armour are read from the local copy, so the copies agree as long as those values do.
void ShipHealth::ZephTakeDamage(int amount) {
  // 1. The shield takes the hit first.
  if (shieldActive && shield) {
    if (auto* s = dynamic_cast<ShieldHooks*>(shield.get())) {
      // Absorb answers with a signed rest. Zero or more means the shield took the whole hit and
      // nothing else happens; a negative value is the overflow, so -15 sends 15 on to the armour.
      const int left = s->Absorb(amount);
      if (left >= 0) return;
      amount = -left;
    }
  }
  // Set for a hit that gets past the shield, even if armour then stops it completely. Update()
  // reads and clears it.
  damaged = true;
  // 3-4. Armour, then the hull.
  const int hull = DamageVSArmor(amount);
  // A result below 1 leaves the hull alone and posts no event, so armour that outweighs the hit
  // can never add health.
  if (hull >= 1) currentHealth -= static_cast<float>(hull);
  if (hull >= 1) {
    // An id of 0 stands for no known shooter and skips the lookup. The event then carries a null
    // attacker, as it does when the view is not found.
    const NetView* attacker = lasthitId ? NetView::Find(static_cast<int>(lasthitId)) : nullptr;
    world().events().Post(ShipDamaged{&gameObject(), attacker ? &attacker->gameObject() : nullptr,
                                      static_cast<int>(lasthitId), view_ ? view_->ViewID() : 0,
                                      static_cast<float>(hull), currentHealth});
  }
  // 5. A stealthy AI cloaks once it has lost an eighth.
  if (currentHealth < static_cast<float>((startingHealth * 7) / 8) && !isDead)
    for (EnemyShipHooks* ai : gameObject().GetComponents<EnemyShipHooks>())
      if (ai->StealthFlag()) ai->SetCloakOn();
  // Drawn before the death test, so the bars already show the final value when the ship dies.
  UpdateHealthUI();
  // 7. Death.
  if (currentHealth <= 0 && !isDead) {
    // A computer-controlled ship dies on each copy as soon as that copy's hull is used up. Player
    // ships and other targets wait for the master's death call, so their copies may sit at or
    // below zero health for a moment without being dead.
    if (EnemyAI()) {
      // Must be set before Death(), which does not guard against a second call itself. With the
      // flag up, further hits skip this branch.
      isDead = true;
      Death();
    } else {
      if (auto* cargo = GetComponent<MiningCargoHooks>()) cargo->DropMineral();
      if (HasDamageAuthority(world())) {
        // As with damage, a successful send returns to this client through the handler, so
        // ZephDeath() is called directly just when nothing was sent.
        if (!(view_ && InRoom(world()) && view_->RPC("VeskRpcDeath", NetTarget::All))) ZephDeath();
      }
    }
  }
  // Death() may have asked for this object's removal, and a removed object must not start a new
  // routine. Otherwise the recent-damage bar begins to fall after kLerpDelay.
  if (!destroyRequested()) (void)StartCoroutine(LerpLater());
}

int ShipHealth::DamageVSArmor(int amount) const { return DamageAfterArmor(amount, currentArmor); }

void ShipHealth::VeskRpcDeath(const NetMessageInfo& info) {
  if (!SentByMaster(world(), info)) {
    RefuseInput(world(), "VeskRpcDeath on " + gameObject().name(), "sender is not the master client",
                info.senderActor);
    return;
  }
  ZephDeath();
}

// The single path for deaths announced by the master and for local deaths of ships without an AI.
// Other targets pass through as well, but no respawn is started for them.
void ShipHealth::ZephDeath() {
  if (isDead) return;  // a repeated death call changes nothing
  isDead = true;
  if (IsPlayerShip()) (void)StartCoroutine(Respawn(kRespawnDelay));
  Death();
}

float ShipHealth::RespawnIn() const {
  // A negative respawnAt_ means that no respawn is pending, which is also the state of a ship
  // whose team has run out of lives.
  if (!isDead || respawnAt_ < 0) return -1;
  // Held at zero, so a frame that comes slightly after the due time cannot return a negative value
  // that reads as no respawn.
  return std::fmax(0.0f, static_cast<float>(respawnAt_ - world().time().timeAsDouble));
}

// Changes the dead or alive state first and copies the numbers after it. ResetHealth() fills
// everything to its starting value, so the room's values would be lost in the opposite order.
void ShipHealth::TakeOverState(float health, float armor, float energy, bool dead, float respawnIn) {
  if (dead && !isDead) {
    // Hidden and unarmed as after a death, without a second explosion, kill line or count.
    isDead = true;
    if (weapons_) weapons_->SetEnabled(false);
    if (abilities_) abilities_->SetEnabled(false);
    SetPlayerShipShown(false);
    if (OwnedByLocalPlayer() && gameManager_) SetShown(gameManager_->abilityButtons, false);
    // A negative respawnIn starts no timer, and the ship stays dead. For 3.5 the usual respawn
    // routine runs with 3.5 seconds in place of the full delay.
    if (IsPlayerShip() && respawnIn >= 0) (void)StartCoroutine(Respawn(respawnIn));
  } else if (!dead && isDead) {
    ResetHealth();
  }
  // Hull and energy are capped at this ship's own maximum, so 120 on a ship with 100 becomes 100.
  // Armour is taken as it comes.
  currentHealth = std::fmin(health, static_cast<float>(startingHealth));
  currentArmor = armor;
  currentEnergy = std::fmin(energy, static_cast<float>(startingEnergy));
  UpdateHealthUI();
  UpdateEnergyUI();
}

void ShipHealth::VeskRpcShowKillMessage(int killer, int killed) {
  if (PlayerGUIRef* hud = PlayerGUIRef::Instance(world())) hud->showKillMessage(killer, killed);
}

// Callers set isDead first. Player ships are hidden and kept, because their components must still
// run the respawn; other objects are removed.
void ShipHealth::Death() {
  // 1. One explosion per death.
  if (!explosionInstance && !explosion.empty()) {
    // Instantiate may return null, in which case neither the instance nor the counter changes.
    if (GameObject* fx = world().Instantiate(explosion.name, transform().position(), Quaternion::identity())) {
      explosionInstance = fx;
      ++explosions_;
      world().Destroy(fx, kExplosionSeconds);
    }
  }
  Log::Info("{0} destroyed", gameObject().name());
  world().events().Post(ShipDied{&gameObject(), static_cast<int>(lasthitId), view_ ? view_->ViewID() : 0,
                                 gameObject().tag()});
  if (IsPlayerShip()) {
    // 2. A player ship stays, hidden and unarmed, until it respawns.
    if (weapons_) weapons_->SetEnabled(false);
    if (abilities_) abilities_->SetEnabled(false);
    SetPlayerShipShown(false);
    UpdateHealthUI();
    if (Online(world())) {
      if (OwnedByLocalPlayer() && gameManager_) SetShown(gameManager_->abilityButtons, false);
      // Only the master holds the kill credit, so only the master announces the kill.
      const int killed = view_ ? view_->ViewID() : 0;
      // Multiplayer without a room has nobody to send to, so the message is shown directly on this
      // client.
      if (!InRoom(world()))
        VeskRpcShowKillMessage(static_cast<int>(lasthitId), killed);
      else if (view_ && HasDamageAuthority(world()))
        view_->RPC("VeskRpcShowKillMessage", NetTarget::All, static_cast<int>(lasthitId), killed);
    } else {
      (void)StartCoroutine(GameOverLater());
    }
  } else {
    // 3. Any other object leaves the scene.
    if (GameObject* anchor = world().Find("CameraAnchor"))
      if (auto* follow = anchor->GetComponent<SmoothFollow>()) follow->Shake();
    // Losing an object tagged VIP ends the game at once, while a single-player ship's death waits
    // kGameOverDelay so that the explosion can be seen.
    if (gameObject().CompareTag("VIP") && gameManager_) {
      if (SystemMessage* m = SystemMessage::Instance()) m->UpdateText("Our cargo ship has been destroyed!");
      gameManager_->GameOver();
    }
    // This relies on removal being deferred: the lines below still use this component and its
    // siblings to count enemies and drop loot.
    world().Destroy(&gameObject());
    if (gameManager_) gameManager_->CountEnemies();
  }
  // 4. Loot and cargo.
  if (auto* loot = GetComponent<LootDropHooks>()) loot->OnDeath();
  if (auto* cargo = GetComponent<MiningCargoHooks>()) cargo->DropMineral();
}

// Brings the ship back to full values and turns its parts on again. It does not move the ship, so
// Respawn() sets the position before calling it.
void ShipHealth::ResetHealth() {
  isDead = false;
  currentArmor = startingArmor;
  currentHealth = static_cast<float>(startingHealth);
  currentEnergy = static_cast<float>(startingEnergy);
  // With health full again this also ends the low-health blinking and restores the normal colour.
  UpdateHealthUI();
  UpdateEnergyUI();
  SetPlayerShipShown(true);
  if (flight_) flight_->SetEnabled(true);
  if (weapons_) weapons_->SetEnabled(true);
  if (abilities_) abilities_->SetEnabled(true);
}

// ---------------------------------------------------------------- respawn

Routine ShipHealth::Respawn(float delay) {
  Log::Info("Will Respawn in {0} sec", delay);
  respawnAt_ = world().time().timeAsDouble + delay;
  co_await WaitForSeconds(delay);
  // Cleared before the lives check, so a ship that stays dead for good reports -1 from RespawnIn()
  // and not a stale zero.
  respawnAt_ = -1;
  Log::Info("Respawning...");
  // Without a flight controller the ship counts as team 1, slot 0.
  const int team = flight_ ? flight_->team : 1;
  const int slot = flight_ ? flight_->index : 0;
  GameObject* spawn = nullptr;
  if (Online(world())) {
    if (OwnedByLocalPlayer() && gameManager_) SetShown(gameManager_->abilityButtons, true);
    // A team without lives left stays dead, and the living ships are counted.
    if (MatchStateHooks* match = world().ctx<MatchLink>().hooks(); match && (team == 1 || team == 2)) {
      if (match->LivesLeft(team) <= 0) {
        match->CountPlayers();
        co_return;
      }
      // Reported after the lives check, so a team that has none left is not charged for a spawn
      // that does not happen.
      match->Spawned(team);
    }
    spawn = GameManager::FindTeamSpawnPoint(world(), team, slot);
  } else {
    spawn = world().Find("StorySpawnpoint");
  }
  // From here to the end there is no further wait, so the ship is moved, shown and refilled in one
  // go and no frame sees it half restored.
  if (flight_) flight_->SetEnabled(true);
  if (weapons_) weapons_->SetEnabled(true);
  if (abilities_) abilities_->SetEnabled(true);
  SetPlayerShipShown(true);
  if (spawn) {
    transform().SetPositionAndRotation(spawn->transform().position(), spawn->transform().rotation());
  } else {
    Log::Warning("no spawn point for team {0} slot {1}: respawning where the ship died", team, slot);
  }
  if (flight_) flight_->ResetAbilities();
  // Comes last because it clears isDead: the ship is in its new place by the time it can be healed
  // or killed again.
  ResetHealth();
}

Routine ShipHealth::GameOverLater() {
  co_await WaitForSeconds(kGameOverDelay);
  if (gameManager_) gameManager_->GameOver();
}

// ---------------------------------------------------------------- health and energy

void ShipHealth::Regenerate() {
  Heal(1);
  Recharge(2);
}

// Spreads the amount over time: one step now, then one per second. A new call replaces what was
// left of an earlier one and does not add to it.
void ShipHealth::Heal(int amount) {
  if (isDead) return;
  healthGain = remaining = amount;
  // The timer is found by this name, so the same string must be used when starting it and when
  // RepairShip() cancels it.
  CancelInvoke("RepairShip");
  // If the first call already reports the last step, as with Heal(0), no timer is started.
  if (RepairShip()) InvokeRepeating("RepairShip", [this] { RepairShip(); }, 1, 1);
}

// Works as Heal() does. Recharge(2) gives 1 now and 1 after a second; the call after that adds
// nothing and stops the timer, well before the next regeneration.
void ShipHealth::Recharge(int amount) {
  if (isDead) return;
  energyGain = remainingenergy = amount;
  CancelInvoke("RechargeShip");
  if (RechargeShip()) InvokeRepeating("RechargeShip", [this] { RechargeShip(); }, 1, 1);
}

// Each step is an eighth of the original amount, rounded down, and the last call adds the rest.
// For 17 the step is 2: eight calls give 16, and the ninth gives the remaining 1 and stops.
bool ShipHealth::RepairShip() {
  int step = healthGain / 8;
  // Amounts below 8 divide to 0. Without this minimum, remaining would never shrink and the timer
  // would run on without healing.
  if (step == 0) step = 1;
  bool stepsLeft = true;
  // The test is below zero, so an amount that divides evenly needs one extra call: Heal(8) gives
  // eight steps of 1, then a ninth call adds 0 and cancels the timer.
  if (remaining - step < 0) {
    currentHealth += static_cast<float>(remaining);
    remaining = 0;
    CancelInvoke("RepairShip");
    stepsLeft = false;
  } else {
    remaining -= step;
    currentHealth += static_cast<float>(step);
  }
  if (currentHealth > static_cast<float>(startingHealth)) currentHealth = static_cast<float>(startingHealth);
  return stepsLeft;
}

// The energy twin of RepairShip(), with its own counters and timer name, so both can run side by
// side.
bool ShipHealth::RechargeShip() {
  int step = energyGain / 8;
  if (step == 0) step = 1;
  bool stepsLeft = true;
  if (remainingenergy - step < 0) {
    currentEnergy += static_cast<float>(remainingenergy);
    remainingenergy = 0;
    CancelInvoke("RechargeShip");
    stepsLeft = false;
  } else {
    remainingenergy -= step;
    currentEnergy += static_cast<float>(step);
  }
  if (currentEnergy > static_cast<float>(startingEnergy)) currentEnergy = static_cast<float>(startingEnergy);
  return stepsLeft;
}

// Gives the whole amount at once, unlike Heal(), and leaves a running heal timer alone.
void ShipHealth::AddHealth(int amount) {
  if (isDead) return;
  currentHealth = std::fmin(currentHealth + static_cast<float>(amount), static_cast<float>(startingHealth));
  UpdateHealthUI();
}

void ShipHealth::AddEnergy(int amount) {
  if (isDead) return;
  currentEnergy = std::fmin(currentEnergy + static_cast<float>(amount), static_cast<float>(startingEnergy));
  UpdateEnergyUI();
}

void ShipHealth::Discharge(int amount) { currentEnergy -= static_cast<float>(amount); }

// Truncation drops the fraction toward zero: 50.7 less 10 leaves 40, not 40.7.
void ShipHealth::VeskDischarge(int amount) {
  currentEnergy = std::trunc(currentEnergy - static_cast<float>(amount));
  UpdateEnergyUI();
  // The ability manager's energy check joins here once skills exist.
}

// Truncated too, so a balance of 0.9 counts as 0 and a caller cannot spend a unit that is not
// fully there.
int ShipHealth::GetEnergy() const { return static_cast<int>(currentEnergy); }

// Changes the remembered colour as well as the picture, because blinking and recovery paint
// fullHealthColor again. PaintHealth() is for passing colours and leaves it as it is.
void ShipHealth::SetHealthColor(Color color) {
  fullHealthColor = color;
  if (healthImage) healthImage->color = color;
  if (ShipBars* b = bars()) b->healthColor = color;
}

// Looked up on each call, so it follows a changed canvas. Callers must expect null.
ShipBars* ShipHealth::bars() const { return hpspCanvas ? hpspCanvas->GetComponent<ShipBars>() : nullptr; }

void ShipHealth::PaintHealth(Color c) {
  if (healthImage) healthImage->color = c;
  if (ShipBars* b = bars()) b->healthColor = c;
}

// ---------------------------------------------------------------- display

void ShipHealth::UpdateHealthUI() {
  if (healthImage) healthImage->SetEnabled(currentHealth > 0);
  // A starting value of 0 would divide by zero, so the bar is then shown empty.
  const float percent = startingHealth > 0 ? currentHealth / static_cast<float>(startingHealth) * 100 : 0;
  SetBar(healthSlider, percent);
  if (ShipBars* b = bars()) b->health = percent;
  const bool mine = OwnedByLocalPlayer() && IsPlayerShip();
  PlayerGUIRef* hud = mine ? PlayerGUIRef::Instance(world()) : nullptr;
  if (hud) SetBar(hud->healthSlider, percent);
  // Integer division: a ship with 100 is in danger below 33, one with 50 below 16.
  const float threshold = static_cast<float>(startingHealth / 3);
  if (currentHealth < threshold && !danger) {
    // Set before the routine starts, because BlinkHealth() loops while it is true. It also keeps
    // repeated redraws from starting a second blink.
    danger = true;
    if (mine && !destroyRequested()) blink_ = StartCoroutine(BlinkHealth());
  } else if (currentHealth >= threshold && danger) {
    // The blink can be stopped while the bar is red, so the normal colour has to be painted again
    // below, on the ship and on the HUD.
    StopCoroutine(blink_);
    blink_ = CoroutineHandle();
    danger = false;
    PaintHealth(fullHealthColor);
    if (hud && hud->healthImage) hud->healthImage->color = fullHealthColor;
  }
  if (hud) hud->UpdateHealthUI(currentHealth, static_cast<float>(startingHealth));
}

void ShipHealth::UpdateEnergyUI() {
  // Unlike health, energy is drawn just for the local player's own ship; the bars of other ships
  // are left untouched here.
  if (!(OwnedByLocalPlayer() && IsPlayerShip())) return;
  PlayerGUIRef* hud = PlayerGUIRef::Instance(world());
  if (hud) hud->UpdateEnergyUI(currentEnergy, static_cast<float>(startingEnergy));
  if (energyImage) energyImage->SetEnabled(currentEnergy > 0);
  const float percent = startingEnergy > 0 ? currentEnergy / static_cast<float>(startingEnergy) * 100 : 0;
  SetBar(energySlider, percent);
  if (hud) SetBar(hud->energySlider, percent);
  if (ShipBars* b = bars()) {
    b->showEnergy = true;
    b->energy = percent;
  }
}

Routine ShipHealth::BlinkHealth() {
  while (danger) {
    // Fetched anew in each cycle, so a HUD that appears or changes during the blinking is picked
    // up.
    PlayerGUIRef* hud = PlayerGUIRef::Instance(world());
    PaintHealth(fullHealthColor);
    if (hud && hud->healthImage) hud->healthImage->color = fullHealthColor;
    co_await WaitForSeconds(0.1f);
    PaintHealth(kBlinkRed);
    if (hud && hud->healthImage) hud->healthImage->color = kBlinkRed;
    co_await WaitForSeconds(0.1f);
  }
}

// Leaves the old value visible for a moment after a hit, so the loss can be read from the gap.
// LateUpdate() does the lowering.
Routine ShipHealth::LerpLater() {
  co_await WaitForSeconds(kLerpDelay);
  lerphealth = true;
}

// ---------------------------------------------------------------- flight hooks

void ShipHealth::SetHitCapsuleEnabled(bool enabled) {
  if (capcollider) capcollider->SetEnabled(enabled);
}

// Also refills the ship: the current values jump to the new maximums, whatever they were before.
void ShipHealth::SetStartingValues(int health, int armor, int energy) {
  startingHealth = health;
  startingArmor = static_cast<float>(armor);
  startingEnergy = energy;
  currentArmor = startingArmor;
  currentHealth = static_cast<float>(startingHealth);
  currentEnergy = static_cast<float>(startingEnergy);
  UpdateHealthUI();
  UpdateEnergyUI();
}

// ---------------------------------------------------------------- lifecycle

void ShipHealth::Awake() {
  // The explosion is spawned locally by name; the room service knows it under the same name.
  if (NetService* net = world().findCtx<NetService>(); net && !explosion.empty() && !net->HasTemplate(explosion.name))
    if (Template* t = world().templates().Find(explosion.name)) net->RegisterTemplate(explosion.name, t->root());
  // Its own view only: damage calls must reach this component, not an ancestor's.
  view_ = GetComponent<NetView>();
  flight_ = GetComponent<ThirdPersonInput>();
  weapons_ = GetComponent<WeaponController>();
  // The hooks interface is looked up first and then cast across to Component, since enabling and
  // disabling goes through Component.
  if (auto* a = GetComponent<AbilityManagerHooks>()) abilities_ = dynamic_cast<Component*>(a);
  gameManager_ = GameManager::Instance(world());
  // Without a named hit collider, the object's own trigger is its hit box.
  if (!capcollider)
    for (Collider* c : gameObject().GetComponents<Collider>())
      if (c->isTrigger) {
        // The first trigger in component order wins, so the order matters on an object that has
        // several.
        capcollider = c;
        break;
      }
  currentArmor = startingArmor;
  currentEnergy = static_cast<float>(startingEnergy);
  currentHealth = static_cast<float>(startingHealth);
  Regenerate();
  // Keeps ticking through a death. Heal() and Recharge() return while isDead is set, so nothing
  // has to stop or restart it.
  InvokeRepeating("Regenerate", [this] { Regenerate(); }, kRegenerateEvery, kRegenerateEvery);
  UpdateHealthUI();
  UpdateEnergyUI();
}

void ShipHealth::Start() {
  // A second chance for siblings that were not there yet in Awake(). Those already found are kept.
  if (!flight_) flight_ = GetComponent<ThirdPersonInput>();
  if (!weapons_) weapons_ = GetComponent<WeaponController>();
  if (!gameManager_) gameManager_ = GameManager::Instance(world());
  if (energyImage) energyImage->color = fullEnergyColor;
  if (healthImage) healthImage->color = fullHealthColor;
  // Filled again because the starting values may have been changed between Awake() and Start().
  currentArmor = startingArmor;
  currentEnergy = static_cast<float>(startingEnergy);
  currentHealth = static_cast<float>(startingHealth);
  // A target that appears is counted at once, so the objective never reads fewer than there are.
  if (!IsPlayerShip() && !gameObject().destroyRequested() && gameManager_ && gameManager_->gameStarted)
    gameManager_->CountEnemies();
  SetBar(healthSliderLerp, 100);
  if (ShipBars* b = bars()) {
    b->recent = 100;
    b->healthColor = fullHealthColor;
  }
  UpdateHealthUI();
  UpdateEnergyUI();
}

// The carrier's AI is switched on by the first hit that gets past its shield. Clearing the flag
// each frame makes a hit count for one Update().
void ShipHealth::Update() {
  if (damaged && gameObject().name() == "EnemyCarrier")
    if (Component* ai = EnemyAI()) ai->SetEnabled(true);
  damaged = false;
}

void ShipHealth::LateUpdate() {
  if (!lerphealth) return;
  // Recomputed each frame, so a further hit or a heal during the fall moves the goal.
  const float target = startingHealth > 0 ? currentHealth / static_cast<float>(startingHealth) * 100 : 0;
  // The recent-damage bar: the slider, and the bar over the ship when there is one.
  float* values[2] = {healthSliderLerp ? &healthSliderLerp->value : nullptr, bars() ? &bars()->recent : nullptr};
  if (!values[0] && !values[1]) return;
  bool done = true;
  // Each bar falls by kLerpRate per second. At 60 frames per second that is about 16.7 a frame:
  // from 100 toward 75 it goes to 83.3, then 66.7, and the next frame sets exactly 75.
  for (float* v : values) {
    if (!v) continue;
    if (*v > target)
      *v -= kLerpRate * world().time().deltaTime;
    else
      *v = target;
    // Exact comparison works here because the last step assigns target itself.
    if (*v != target) done = false;
  }
  if (done) lerphealth = false;
}

void ShipHealth::OnDestroy() {
  // While the whole world is going down, the manager and the other ships may be partly gone, so no
  // count is taken.
  if (world().tearingDown()) return;
  GameManager* gm = gameManager_.get();
  if (gm && gm->gameStarted && !gm->destroyRequested() && !IsPlayerShip()) gm->CountEnemies();
}

// ---------------------------------------------------------------- helpers

// The HUD and screens belong to the person flying here, not to a bot this client drives.
bool ShipHealth::OwnedByLocalPlayer() const { return FlownByLocalPerson(gameObject()); }

bool ShipHealth::IsPlayerShip() const { return GetComponent<ThirdPersonInput>() != nullptr; }

Component* ShipHealth::EnemyAI() const {
  if (auto* ai = GetComponent<EnemyShipHooks>()) return dynamic_cast<Component*>(ai);
  return nullptr;
}

// Model, hit collider, bars and name plate change together, so a hidden ship cannot be hit through
// its collider. Missing parts are skipped.
void ShipHealth::SetPlayerShipShown(bool shown) {
  SetShown(playerModel, shown);
  if (capcollider) capcollider->SetEnabled(shown);
  SetShown(hpspCanvas, shown);
  SetShown(namePlate, shown);
}

}  // namespace zeph
