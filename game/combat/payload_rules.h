// Small rules shared by the shots and the skill controllers: the net template cache, the object a
// collider stands for, the hit boxes around a point, and which hit box a homing payload may lock
// onto.
#pragma once

#include <string_view>

#include <cstdint>
#include <vector>

#include "platform/core/math.h"

#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Collider;
class GameObject;
class ShotBehavior;
class World;

// Adds the template to the room service's template cache under its name, unless one of that
// name is there already; an empty reference or an unknown template adds nothing.
void RegisterNetTemplate(World& world, const TemplateRef& ref);

// The object a hit box stands for: the body's object, else the collider's own.
GameObject& HitObject(const Collider& collider);

// The shot of `go` with its damage range and owner (a view id) set; null when `go` is no shot.
ShotBehavior* ArmShot(GameObject& go, int damageMin, int damageMax, uint32_t ownerId);

// The colliders of `mask` (trigger hit boxes included) touching the sphere, nearest first, into
// `out` (cleared first).
void CollectOverlaps(std::vector<Ref<Collider>>& out, Vector3 at, float radius, uint32_t mask);

// A "Team2AntiAir" payload locks onto hit boxes tagged "Team1" or "VIP", a "Team1AntiAir" one
// onto "Team2".
bool LocksOnto(std::string_view colliderTag, const GameObject& payload);

// The layer mask of the hit boxes a payload opposes: "Team1Target" for a "Team2AntiAir" payload,
// else "Team2Target".
uint32_t OpposingTargetMask(World& world, const GameObject& payload);

}  // namespace zeph
