/*
 * Carries out ship jumps in two halves. Teleport runs on the owner, checks ownership, phase and
 * destination, and sends the remote call; the handler checks phase and destination again on each
 * receiving client and starts two coroutines. Move takes the ship through Parked, Placed and Idle,
 * while Effects shows the flashes on the same timing. The flag teleporting stays true from the
 * request to the end of the settle, but only the Parked phase blocks another jump. When the call
 * cannot go out over the network, Teleport runs the handler directly.
 */
#include "game/world/teleporter.h"

#include <cmath>

#include "game/flight/cameras/smooth_follow.h"
#include "game/flight/ship_setup.h"
#include "game/flight/third_person_input.h"
#include "game/world/warp_gate.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/rpc.h"
#include "platform/physics/rigidbody.h"

namespace zeph {

ZEPH_REFLECT(Teleporter, Component, WarpAreaFX, WarpGateFX, WarpSpeedFX)

namespace {
// The lambda runs when this constant is initialized, so the remote call is registered without a
// separate setup step.
const bool kRpcsRegistered = [] {
  // Only the owner moves its ship.
  NetRpc<Teleporter>::Register("VeskRpcTeleportRequest", &Teleporter::VeskRpcTeleportRequest, RpcSender::Owner);
  return true;
}();

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(Quaternion q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Near(Vector3 a, Vector3 b) { return Vector3::Distance(a, b) <= Teleporter::kDestinationTolerance; }
bool SameTurn(Quaternion a, Quaternion b) {
  return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) >= 1 - 1e-4f;
}
std::string Describe(Vector3 v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}
SmoothFollow* ChaseCamera(const World& world) {
  GameObject* anchor = world.Find("CameraAnchor");
  return anchor ? anchor->GetComponent<SmoothFollow>() : nullptr;
}
}  // namespace

TeleportRefusals& Teleporter::refusals(World& world) { return world.ctx<TeleportRefusals>(); }

void Teleporter::Awake() { view_ = NetView::Get(*this); }

// A ship without a network view counts as owned here, which lets it jump outside a networked game.
bool Teleporter::OwnedHere() const { return !view_ || view_->IsMine(); }

void Teleporter::Refuse(const std::string& reason, int sender) {
  TeleportRefusals& r = refusals(world());
  ++r.count;
  // insert reports whether the pair is new, so repeats raise the count without another log line. A
  // reason that contains coordinates makes a separate entry for each position.
  if (r.logged.insert({reason, sender}).second)
    Log::Warning("Jump of {0} from actor {1} refused: {2}; the ship stays where it is", gameObject().name(), sender,
                 reason);
}

// ---------------------------------------------------------------- the base

void Teleporter::ReturnToBase() { BaseJump(true); }
void Teleporter::ReturnToBaseLeaveCamera() { BaseJump(false); }

// Without a ThirdPersonInput the ship counts as team 1. A base that has no child is treated like a
// missing base, because the first child supplies the camera point the destination check compares.
void Teleporter::BaseJump(bool moveCamera) {
  const ThirdPersonInput* flight = GetComponent<ThirdPersonInput>();
  const int team = flight ? flight->team : 1;
  const std::string name = "WarpAreaTeam" + std::to_string(team);
  GameObject* base = world().Find(name);
  Transform* camPoint = base && base->transform().childCount() > 0 ? base->transform().GetChild(0) : nullptr;
  if (!camPoint) {
    Refuse("the scene has no " + name + " with a camera point", 0);
    return;
  }
  // Read before Teleport, which may run the handler before it returns and so move the ship; the
  // streak belongs at the old pose.
  const Vector3 from = transform().position();
  const Quaternion fromRotation = transform().rotation();
  if (!Teleport(base->transform().position(), base->transform().rotation(), camPoint->position())) return;
  SpawnFx(WarpSpeedFX, from, fromRotation, kSpeedFxSeconds);
  ClearCameraFollow();
  if (moveCamera) MoveCameraTo(*camPoint);
}

void Teleporter::ReturnCameraToBase() {
  const ThirdPersonInput* flight = GetComponent<ThirdPersonInput>();
  GameObject* base = world().Find("WarpAreaTeam" + std::to_string(flight ? flight->team : 1));
  if (base && base->transform().childCount() > 0) MoveCameraTo(*base->transform().GetChild(0));
}

// ---------------------------------------------------------------- jumps

bool Teleporter::Teleport(Vector3 position, Quaternion rotation, Vector3 camposition) {
  NetService* net = world().findCtx<NetService>();
  // Actor number 0 stands for a jump made outside a room.
  const int me = net && net->InRoom() ? net->LocalPlayer().ActorNumber() : 0;
  if (!OwnedHere()) {
    Refuse("only the ship's owner starts its jumps", me);
    return false;
  }
  // Requested and Placed do not refuse: the handler stops the running coroutines and starts the
  // new jump in their place.
  if (phase_ == Phase::Parked) {
    Refuse("the ship is already parked in a jump", me);
    return false;
  }
  if (!IsKnownDestination(world(), position, rotation, camposition)) {
    Refuse("no base or gate exit at " + Describe(position), me);
    return false;
  }
  // Set before sending, so a gate contact or map button that comes before the call is handled
  // already sees a jump in progress.
  teleporting = true;
  phase_ = Phase::Requested;
  if (!view_) {
    Log::Warning("{0}: the teleporter has no network view; looking it up again", gameObject().name());
    view_ = NetView::Get(*this);
  }
  // If there is no view or room, or RPC returns false, control falls through to the direct call
  // and the jump happens on this client alone.
  if (view_ && net && net->InRoom() && view_->RPC("VeskRpcTeleportRequest", NetTarget::All, position, rotation, camposition))
    return true;
  VeskRpcTeleportRequest(position, rotation, camposition, NetMessageInfo{me, nullptr, view_.get()});
  return true;
}

void Teleporter::ClearCameraFollow() {
  if (SmoothFollow* follow = ChaseCamera(world())) follow->target = nullptr;
}

void Teleporter::MoveCameraTo(Transform& point) { (void)StartCoroutine(CameraMove(&point)); }

Routine Teleporter::CameraMove(Ref<Transform> point) {
  // The anchor is looked up and the point tested only after the wait, since either may be gone by
  // then.
  co_await WaitForSeconds(kCameraDelay);
  GameObject* anchor = world().Find("CameraAnchor");
  if (anchor && point) anchor->transform().SetPositionAndRotation(point->position(), point->rotation());
}

// Position, rotation and camera point must all match the same base or the same gate exit; a mix of
// two destinations fails. Gate lists are read up to the shorter of the two, and exits with an
// empty entry are skipped.
bool Teleporter::IsKnownDestination(const World& world, Vector3 position, Quaternion rotation, Vector3 camposition) {
  if (!Finite(position) || !Finite(rotation) || !Finite(camposition)) return false;
  auto matches = [&](const Transform& at, const Transform& cam) {
    return Near(at.position(), position) && SameTurn(at.rotation(), rotation) && Near(cam.position(), camposition);
  };
  for (const char* name : {"WarpAreaTeam1", "WarpAreaTeam2"})
    if (GameObject* base = world.Find(name))
      if (base->transform().childCount() > 0 && matches(base->transform(), *base->transform().GetChild(0)))
        return true;
  for (WarpGate* gate : world.FindObjectsOfType<WarpGate>())
    for (size_t i = 0; i < gate->target.size() && i < gate->camtarget.size(); ++i)
      if (gate->target[i] && gate->camtarget[i] && matches(*gate->target[i], *gate->camtarget[i])) return true;
  return false;
}

// ---------------------------------------------------------------- remote call

void Teleporter::VeskRpcTeleportRequest(Vector3 position, Quaternion rotation, Vector3 camposition,
                                        const NetMessageInfo& info) {
  // Checked again here because the values come from the sender, and this copy of the ship may be
  // in another phase than the owner's.
  if (phase_ == Phase::Parked) {
    Refuse("the ship is already parked in a jump", info.senderActor);
    return;
  }
  if (!IsKnownDestination(world(), position, rotation, camposition)) {
    Refuse("no base or gate exit at " + Describe(position), info.senderActor);
    return;
  }
  // A jump requested during the settle of the last one replaces it.
  if (move_) StopCoroutine(move_);
  if (effects_) StopCoroutine(effects_);
  teleporting = true;
  // Taken before Move starts, as Move's first steps take the ship away from the departure point.
  const Vector3 departure = transform().position();
  move_ = StartCoroutine(Move(position, rotation.normalized(), camposition));
  effects_ = StartCoroutine(Effects(departure, position, rotation.normalized()));
}

Routine Teleporter::Move(Vector3 position, Quaternion rotation, Vector3 camposition) {
  // Speed is cleared before and after each pose change, so that the ship does not drift from the
  // parking place or the destination with what it had left.
  ZeroVelocity();
  // Turning in place first makes transform().up() the destination's up axis for the next line.
  // With an upright destination and a camera point at (0, 50, 0), the ship parks at (0, 12050, 0).
  SetPose(transform().position(), rotation);
  SetPose(camposition + transform().up() * kParkDistance, rotation);
  ZeroVelocity();
  phase_ = Phase::Parked;
  co_await WaitForSeconds(kParkSeconds);
  ZeroVelocity();
  SetPose(position, rotation);
  ZeroVelocity();
  phase_ = Phase::Placed;
  co_await WaitForSeconds(kSettleSeconds);
  teleporting = false;
  phase_ = Phase::Idle;
  // The flag is used once. If a new jump stops this coroutine first, the flag stays set and the
  // new jump uses it. A follow target that is already set, for example through a warp area's
  // ResetCamera, is left alone.
  if (followAfterJump_) {
    followAfterJump_ = false;
    SmoothFollow* follow = ChaseCamera(world());
    if (follow && !follow->target && OwnedHere())
      if (auto* setup = GetComponent<ShipSetup>()) setup->ResetCamera();
  }
}

// The gate effect opens at the destination while the ship is still parked; the second flash waits
// kParkSeconds, the same delay after which Move sets the ship down.
Routine Teleporter::Effects(Vector3 departure, Vector3 position, Quaternion rotation) {
  SpawnFx(WarpAreaFX, departure, Quaternion::identity(), kAreaFxSeconds);
  SpawnFx(WarpGateFX, position, rotation, kGateFxSeconds);
  co_await WaitForSeconds(kParkSeconds);
  SpawnFx(WarpAreaFX, position, Quaternion::identity(), kAreaFxSeconds);
}

// The transform is written as well as the body, because Move reads the transform's up axis right
// after its first call.
void Teleporter::SetPose(Vector3 position, Quaternion rotation) {
  if (auto* rb = GetComponent<Rigidbody>()) {
    rb->SetPosition(position);
    rb->SetRotation(rotation);
  }
  transform().SetPositionAndRotation(position, rotation);
}

void Teleporter::ZeroVelocity() {
  if (auto* rb = GetComponent<Rigidbody>()) rb->SetVelocity(Vector3::zero());
}

void Teleporter::SpawnFx(const TemplateRef& fx, Vector3 position, Quaternion rotation, float seconds) {
  if (fx.empty()) return;
  if (GameObject* copy = world().Instantiate(fx.name, position, rotation)) world().Destroy(copy, seconds);
}

}  // namespace zeph
