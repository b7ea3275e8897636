/*
 * Two components turn their objects each frame through one shared helper, each at its own speedY.
 */
#include "game/world/spinning_layers.h"

#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"

namespace zeph {

ZEPH_REFLECT(rotatePlanet, Component, speedY)
ZEPH_REFLECT(rotateClouds, Component, speedY)

namespace {
void SpinAboutUp(Transform& t, float degrees) { t.Rotate(Vector3::up(), degrees, Space::Self); }
}  // namespace

void rotatePlanet::Update() { SpinAboutUp(transform(), speedY * world().time().deltaTime); }
void rotateClouds::Update() { SpinAboutUp(transform(), speedY * world().time().deltaTime); }

}  // namespace zeph
