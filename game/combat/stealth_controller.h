// StealthController: the cloak of a player ship. The cloak skill applies it on every client:
// the ship's own team sees it translucent; the other team also loses its bars, name plate and
// engine trails, and the ship, its model and the model's children go onto the "Stealth" layer,
// which no shot's mask selects. "VeskRpcDeactivateCloak" ends it; "VeskRpcRevealCloak" (a base
// defence) makes it visible and hittable again while it stays translucent and cloaked.
#pragma once

#include "game/common/ship_hooks.h"
#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class NetView;

class StealthController : public Component, public StealthSkinHooks {
 public:
  static constexpr Color kCloakedTint{191 / 255.0f, 191 / 255.0f, 191 / 255.0f, 70 / 255.0f};
  static constexpr Color kNormalTint{191 / 255.0f, 191 / 255.0f, 191 / 255.0f, 1};

  Ref<GameObject> SkinModel;
  bool isCloaked = false;

  void SetSkinModel(GameObject& model) override { SkinModel = &model; }
  void Awake() override;

  // The cloak skill's start on this client, with the ship's own team.
  void ActivateCloak();
  // The cloak applied here for a ship of team t.
  void VeskRpcActivateCloak(int team);
  // When cloaked: "VeskRpcDeactivateCloak" to All.
  void DeactivateCloak();
  // When cloaked: "VeskRpcRevealCloak" to All.
  void RevealCloak();
  void VeskRpcDeactivateCloak();
  void VeskRpcRevealCloak();

  // The local player's team: its ship's, else its "PlayerTeam" property, else 1.
  int LocalTeam() const;

 private:
  void Tint(Color c);
  void Uncover(bool keepTint);
  void SetModelLayers(int modelLayer, int childLayer);
  int ShipTeam() const;
  template <class F>
  void Announce(const char* method, F local);
  Ref<NetView> view_;
};

}  // namespace zeph
