// ConsumableManager: on every player ship. The repair and recharge buttons of its owner use the
// next repair item / energy pack of the bag (in bag order), each kind with its own cooldown; the
// heal and the recharge reach every client through the ship's own remote calls. A friendly base
// calls HealAndRecharge while the ship stays inside it (once per DelayTime).
//
// The queues are a view of the bag, rebuilt whenever it changes; cooldowns are game times.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "game/common/item.h"
#include "game/flow/hud_controls.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zeph {

class NetView;
class World;

class ConsumableManager : public Component, public ConsumableUseHooks {
 public:
  static constexpr float kEffectSeconds = 8;

  bool consume = false, recharge = false;  // the buttons were pressed this frame
  std::deque<std::shared_ptr<const ConsumableHealth>> repairDroneQueue;
  std::deque<std::shared_ptr<const ConsumableEnergy>> energyPackQueue;
  Ref<GameObject> HealVFX, ChargeVFX;  // effects on the ship, switched on and off; unset: its children "HealVFX", "ChargeVFX"
  float nextHeal = 0, nextRecharge = 0;
  float SavedTime = 0;
  float DelayTime = 1;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // Rebuilds both queues from the bag and refreshes the two buttons.
  void UpdateCount();
  void UpdateConsumableCount(const std::vector<std::shared_ptr<const Item>>& items);
  void ConsumeHPItem(const std::shared_ptr<const ConsumableHealth>& item);
  void ConsumeENItem(const std::shared_ptr<const ConsumableEnergy>& item);
  void HealAndRecharge();
  void DisableVFX();

  // Remote calls (sender: the ship's owner).
  void VeskRpcConsume(int healthGain, int networkId);
  void VeskRpcRecharge(int energyGain, int networkId);
  void VeskRpcHeal(int networkId);
  void VeskRpcEnergize(int networkId);

 private:
  bool Owned() const;
  int ViewId() const;
  template <class... A>
  void Send(const char* method, void (ConsumableManager::*local)(A...), A... args);
  static ConsumableManager* ByView(World& world, int networkId);
  void ShowEffect(Ref<GameObject>& effect);

  NetView* view_ = nullptr;
  ListenerId listener_ = 0, onlineListener_ = 0;
  bool buttonsShown_ = false;
  struct Timer {
    float at;
    Ref<GameObject> effect;
  };
  std::vector<Timer> timers_;
};

// The uses of consumables from the bag, on the local ship (installed for Item::Use).
bool UseConsumable(World& world, const Item& item);

}  // namespace zeph
