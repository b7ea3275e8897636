// Mining and refining. Mining sits on a ship that carries a miner (a child tagged "Miner"):
// hovering 300 physics steps over a deposit (Mineral, tagged "Mineral") completes a load, whose
// kind the master client draws (crystal 50 in 99, ore 49 in 99) and announces to every client;
// flying the load into a refinery of the matching kind (Refinery, trigger tagged "Refinery",
// within 20 units) turns it into refined mineral (53..86) or metal (353..436), added on every
// client from the master's one announcement. The ship's stocks are what the online shop spends.
#pragma once

#include <cstdint>

#include "game/combat/combat_hooks.h"
#include "game/common/ship_hooks.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class Collider;
class NetView;
struct NetMessageInfo;

class Mining : public Component, public MiningCargoHooks, public ResourceStockHooks {
 public:
  static constexpr int kStepsPerLoad = 300;
  static constexpr float kRefineryReach = 20;
  static constexpr float kCrystalStep = 0.5f;  // per physics step
  static constexpr float kResetDelay = 0.4f;
  static constexpr int kMineralMin = 53, kMineralMax = 86;
  static constexpr int kMetalMin = 353, kMetalMax = 436;

  Ref<GameObject> crystal, ore, mineFX;
  int startingMineral = 300, startingMetal = 800;
  int refinedMineral = 0, refinedMetal = 0;
  int mineral = 0;
  int minedtype = 0;
  bool mining = false, refining = false, mined = false;
  Ref<Transform> target;

  void Awake() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider& other) override;

  void StartMining();
  void StopMining();
  // Completes a load (master client only).
  void MiningDone();
  void DropMineral() override;
  // The stocks the online shop charges and its trash can pays into.
  int RefinedMineral() const override { return refinedMineral; }
  int RefinedMetal() const override { return refinedMetal; }
  // The price is taken only when the stock covers it; a negative price changes nothing.
  void SpendMetal(int metalPrice) override;
  void SpendMineral(int mineralPrice) override;
  // Positive amounts only; the stock saturates at the largest int.
  void StoreMetal(int amount) override;
  void StoreMineral(int amount) override;

  // Remote calls, sent by the master client to all.
  void VeskRpcMiningDone(int type, const NetMessageInfo& info);
  void VeskRpcRefined(int accepts, int amount, const NetMessageInfo& info);

  int refused() const { return refused_; }

 private:
  bool Decides() const;  // the master client (or a World outside any room)
  void ShowStocks();
  void Refuse(const char* what, int value, const NetMessageInfo& info);
  Transform* NearestRefinery(int accepts) const;
  Routine ResetDelivery();

  NetView* view_ = nullptr;
  int refused_ = 0;
};

class Mineral : public Component {
 public:
  Ref<GameObject> particle;

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
};

class Refinery : public Component {
 public:
  int Accepts = 1;  // 1: crystals into mineral; 2: ore into metal
};

// a + b for a stock, clamped to 0 .. the largest int.
int AddToStock(int stock, int64_t amount);

}  // namespace zeph
