/*
 * Start stores one rotation and Update writes it back as the world rotation each frame while
 * m_useRelativeRotation is set, cancelling turns inherited from the parent.
 */
#include "game/flight/orientation_controller.h"

#include "platform/engine/transform.h"

namespace zeph {

ZEPH_REFLECT(OrientationController, Component, m_useRelativeRotation, m_relativeRotation)

void OrientationController::Start() {
  Transform* parent = transform().parent();
  m_relativeRotation = parent ? parent->localRotation() : transform().rotation();
}

void OrientationController::Update() {
  if (m_useRelativeRotation) transform().SetRotation(m_relativeRotation);
}

}  // namespace zeph
