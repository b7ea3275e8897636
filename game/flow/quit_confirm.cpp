/*
 * Shows the quit question and acts on its answer. Ask opens the panel, Yes asks the world to quit,
 * and No hides the panel again.
 */
#include "game/flow/quit_confirm.h"

#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/engine/event.h"
#include "platform/ui/event_system.h"
#include "platform/ui/selectable.h"

namespace zeph {

ZEPH_REFLECT(QuitConfirm, Component, panel, yesButton)
ZEPH_UI_METHOD(QuitConfirm, Ask)
ZEPH_UI_METHOD(QuitConfirm, Yes)
ZEPH_UI_METHOD(QuitConfirm, No)

QuitConfirm* QuitConfirm::Of(World& world) {
  GameObject* go = world.Find("GameManager");
  return go ? go->GetComponent<QuitConfirm>() : nullptr;
}

void QuitConfirm::Ask() {
  if (!panel) {
    Yes();  // nothing to ask with: quit as the buttons always did
    return;
  }
  panel->SetActive(true);
  // The panel is already up by now, so a missing button or event system costs only the preselected
  // answer.
  if (yesButton)
    if (EventSystem* es = world().findCtx<EventSystem>()) es->SetSelectedGameObject(&yesButton->gameObject());
}

void QuitConfirm::Yes() { world().RequestQuit(); }

void QuitConfirm::No() {
  if (panel) panel->SetActive(false);
}

bool QuitConfirm::open() const { return panel && panel->activeInHierarchy(); }

}  // namespace zeph
