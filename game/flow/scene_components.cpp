/*
 * Registers the four scene components and their fields with the engine's reflection; they have no
 * further behaviour to define here.
 */
#include "game/flow/scene_components.h"

namespace zeph {

ZEPH_REFLECT(Camera, Component, fieldOfView, nearClipPlane, farClipPlane, depth)
ZEPH_REFLECT(Light, Component, intensity, color)
ZEPH_REFLECT(LineRenderer, Component, startWidth, endWidth, sortingOrder, startColor, endColor,
             positions)
ZEPH_REFLECT(MeshRenderer, Component, mesh, color, emission)

}  // namespace zeph
