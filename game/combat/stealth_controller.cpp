/*
 * Applies and lifts a ship's cloak on one client by changing its tint, bars, trails and layers.
 * Starting the cloak runs directly on this client, while DeactivateCloak and RevealCloak go
 * through Announce, which sends the call to the room or runs it locally. Both endings share
 * Uncover, and only the deactivating one clears isCloaked.
 */
#include "game/combat/stealth_controller.h"

#include "game/combat/ship_health.h"
#include "game/combat/trail_handler.h"
#include "game/flight/model_ref.h"
#include "game/flight/third_person_input.h"
#include "platform/core/log.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/player.h"
#include "platform/net/client/rpc.h"
#include "platform/render/components/mesh_renderer.h"

namespace zeph {

ZEPH_REFLECT(StealthController, Component, SkinModel, isCloaked)

namespace {
// Initialising this constant registers both calls as the program loads, before an instance exists.
// The strings must match the ones passed to Announce.
const bool kRpcsRegistered = [] {
  using T = StealthController;
  NetRpc<T>::Register("VeskRpcDeactivateCloak", &T::VeskRpcDeactivateCloak, RpcSender::Owner);
  NetRpc<T>::Register("VeskRpcRevealCloak", &T::VeskRpcRevealCloak, RpcSender::Owner);
  return true;
}();

// Sets the layer of descendants down to the given depth, leaving t itself alone. Depth 2 reaches
// children and grandchildren.
void SetLayerBelow(Transform& t, int layer, int depth) {
  if (depth == 0) return;
  for (Transform* child : t.children()) {
    child->gameObject().SetLayer(layer);
    SetLayerBelow(*child, layer, depth - 1);
  }
}
}  // namespace

void StealthController::Awake() { view_ = NetView::Get(*this); }

int StealthController::ShipTeam() const {
  const auto* pilot = GetComponent<ThirdPersonInput>();
  return pilot ? pilot->team : 1;
}

int StealthController::LocalTeam() const {
  if (GameObject* local = ThirdPersonInput::LocalPlayerInstance(world()))
    if (const auto* pilot = local->GetComponent<ThirdPersonInput>()) return pilot->team;
  if (const NetService* net = world().findCtx<NetService>())
    if (const int* t = net->LocalPlayer().CustomProperties().Get<int>("PlayerTeam")) return *t;
  return 1;
}

void StealthController::ActivateCloak() { VeskRpcActivateCloak(ShipTeam()); }

void StealthController::VeskRpcActivateCloak(int team) {
  isCloaked = true;
  const NetService* net = world().findCtx<NetService>();
  const int local = LocalTeam();
  Log::Info("view player {0} team {1} cloak team {2}", net ? net->LocalPlayer().NickName() : std::string(), local, team);
  Tint(kCloakedTint);
  // Teammates stop here with only the tint changed. The ship's bars, trails and layers change just
  // for clients of another team.
  if (local == team) return;
  if (auto* health = GetComponent<ShipHealth>()) {
    if (health->hpspCanvas) health->hpspCanvas->SetActive(false);
    if (health->namePlate) health->namePlate->SetActive(false);
  }
  if (SkinModel)
    if (auto* trails = SkinModel->GetComponentInChildren<TrailHandler>(true)) trails->Cloaking();
  const int stealth = world().layers().NameToLayer("Stealth");
  gameObject().SetLayer(stealth);
  SetModelLayers(stealth, stealth);
}

void StealthController::DeactivateCloak() {
  if (isCloaked) Announce("VeskRpcDeactivateCloak", [this] { VeskRpcDeactivateCloak(); });
}

void StealthController::RevealCloak() {
  // Revealing leaves isCloaked true, so a later DeactivateCloak still passes its own check and
  // removes the tint.
  if (isCloaked) Announce("VeskRpcRevealCloak", [this] { VeskRpcRevealCloak(); });
}

void StealthController::VeskRpcDeactivateCloak() {
  isCloaked = false;
  Uncover(false);
}

void StealthController::VeskRpcRevealCloak() { Uncover(true); }

// Has no team check, so it also runs on teammates' clients, where the cloak had changed only the
// tint.
void StealthController::Uncover(bool keepTint) {
  if (!keepTint) Tint(kNormalTint);
  if (auto* health = GetComponent<ShipHealth>()) {
    if (health->hpspCanvas) health->hpspCanvas->SetActive(true);
    if (health->namePlate) health->namePlate->SetActive(true);
  }
  if (SkinModel)
    if (auto* trails = SkinModel->GetComponentInChildren<TrailHandler>(true)) trails->CloakDown();
  Layers& layers = world().layers();
  gameObject().SetLayer(layers.NameToLayer(CompareTag("Team1") ? "Team1Target" : "Team2Target"));
  SetModelLayers(layers.NameToLayer("Team1"), 0);
}

// The model is the one named by the ModelRef under SkinModel, or SkinModel itself when there is
// none. A negative layer leaves that part unchanged.
void StealthController::SetModelLayers(int modelLayer, int childLayer) {
  if (!SkinModel) return;
  const ModelRef* ref = ModelRef::FindUnder(*SkinModel);
  GameObject* model = ref && ref->model ? ref->model.get() : SkinModel.get();
  if (modelLayer >= 0) model->SetLayer(modelLayer);
  if (childLayer >= 0) SetLayerBelow(model->transform(), childLayer, 2);
}

void StealthController::Tint(Color c) {
  if (!SkinModel) return;
  const ModelRef* ref = ModelRef::FindUnder(*SkinModel);
  GameObject* model = ref && ref->model ? ref->model.get() : SkinModel.get();
  if (auto* renderer = model->GetComponent<MeshRenderer>()) renderer->material.SetColor("_Color", c);
}

template <class F>
void StealthController::Announce(const char* method, F local) {
  NetService* net = world().findCtx<NetService>();
  if (view_ && net && net->InRoom()) {
    // The call to All comes back to this client too, so returning here keeps the local version
    // from running a second time.
    view_->RPC(method, NetTarget::All);
    return;
  }
  local();
}

}  // namespace zeph
