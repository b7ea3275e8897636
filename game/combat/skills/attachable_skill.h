// AttachableSkill: the base of the skill objects that act around the ship (shields, cloak, pulse,
// magnet, hack, laser, scanner, sniper sight, warp). The ability manager spawns the object on
// every client, fills the base fields and mounts it when `attach` asks for it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class GameObject;
class Transform;

class AttachableSkill : public Component {
 public:
  bool attach = false;
  Ref<GameObject> attachTo;  // empty: the ability manager's anchor or the ship's "ScannerAnchor"s
  int shieldModifier = 0;
  int damageMin = 0, damageMax = 0;
  uint32_t ownerId = 0;  // view id of the using ship

  // The ability manager tags a scanner for the shots' layers and a cloak for the stealth layer.
  virtual bool IsScanner() const { return false; }
  virtual bool IsCloak() const { return false; }

  // "Team2" for a skill tagged "Team1AntiAir", "Team1" for "Team2AntiAir", else empty.
  std::string OpposingTeamTag() const;
  // "Team2Target" / "Team1Target" likewise.
  std::string OpposingTargetLayer() const;
  // The ship the skill belongs to: the root of its object.
  GameObject& Ship() const;
  // When `attach` asks for it, puts the skill's object on its anchor, keeping the anchor's pose:
  // `attachTo`, else `fallback`, else the last child of `ship` tagged "ScannerAnchor"; left where
  // it is when there is none.
  void MountOn(Transform* fallback, const Transform& ship);
  // Whether `other` is a ship of the opposing team (its own tag or its root's) and not the skill's ship.
  bool IsOpposingShip(const GameObject& other) const;
};

}  // namespace zeph
