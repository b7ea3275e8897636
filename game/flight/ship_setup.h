// ShipSetup: a player ship's set-up and identity, beside its flight controller
// (ThirdPersonInput, which holds the identity fields this component fills and reads).
//
// When the ship starts it builds the hero's visible model from the hero catalog and hands the
// hero's numbers to the flight limits, the ship health and the weapons; online it spreads the
// ship's identity (name, team, slot, hero) to every client with two buffered remote calls, gives
// the ship its team tag, physics layer and colours, and points the local camera at it. The name
// label over the ship is drawn in the immediate drawing pass.
//
// It must come before ThirdPersonInput on the ship, so the model exists when the flight
// controller takes its animator at start.
//
// Sections: colours · the component.
#pragma once

#include <memory>
#include <string>

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"
#include "platform/render/components/immediate_gui.h"

namespace zeph {

class NetView;
class Spacecraft;
class ThirdPersonInput;
class World;

// ---------------------------------------------------------------- colours (8-bit sRGB / 255)
inline constexpr Color kLocalTeamHealthColor{174 / 255.0f, 245 / 255.0f, 100 / 255.0f, 1};
inline constexpr Color kOtherTeamHealthColor{188 / 255.0f, 83 / 255.0f, 79 / 255.0f, 1};
inline constexpr Color kTeam1NameColor{19 / 255.0f, 128 / 255.0f, 188 / 255.0f, 1};
inline constexpr Color kTeam2NameColor{188 / 255.0f, 83 / 255.0f, 79 / 255.0f, 1};

// The health-bar colour of a ship or tower of team `team` seen by a player of team `localTeam`.
Color HealthBarColor(int team, int localTeam);
// The name-label colour of a pilot of team `team` (team 1 blue, any other team red).
Color NameLabelColor(int team);

// ---------------------------------------------------------------- the component
class ShipSetup : public Component, public IGuiDrawer {
 public:
  static constexpr float kShipScale = 0.6f;
  static constexpr float kCameraDelay = 2;  // seconds from start to the chase camera's target
  // Where the name label sits over the ship, in the ship's local units, when nameText's own
  // object is the ship itself.
  Vector3 labelOffset{0, 4, 0};
  int labelFontSize = 22;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  // ---- remote calls (AllBuffered) ----
  // Identity of the ship; registers name and team in the HUD's kill-feed tables.
  void VeskRpcSyncVars(const std::string& name, int tm, int idx, int scidx, int sctp);
  void VeskRpcUpdatePlayerModel(int scindex, int sctype);

  // Builds the hero model, scales the ship and hands on the hero's numbers.
  void BuildModel(int scindex, int sctype);
  // Team tag, layer and colours from the owner's and the local player's "PlayerTeam".
  void ApplyTeam();
  // The chase camera's anchor follows this ship's cameraTarget (warp areas call it).
  void ResetCamera();

  // The model built last (null before the first build).
  GameObject* model() const { return model_.get(); }
  // The hero record the last build used (null when the catalog was empty).
  const Spacecraft* hero() const { return hero_.get(); }
  // This copy is our own ship brought back by a rejoined room's buffer (known once started).
  bool cameBackWithRejoin() const { return cameBack_; }

  void OnGUI(ImmediateGui& gui) override;

 private:
  ThirdPersonInput* flight() const;
  bool Online() const;
  void SendSyncVars();
  void CameraSetUp();
  Routine FollowLater();
  void HandOnNumbers(const Spacecraft& hero);
  // The local player's team; falls back to the local ship's team, else 0.
  int LocalTeam(bool& known) const;

  Ref<NetView> view_;
  Ref<GameObject> model_;
  Ref<GameObject> cameraAnchor_;
  std::shared_ptr<const Spacecraft> hero_;
  bool identityReceived_ = false;  // a VeskRpcSyncVars has arrived for this copy
  bool cameBack_ = false;
};

}  // namespace zeph
