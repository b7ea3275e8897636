/*
 * Tells bot-flown ships from those flown by people, using either the PilotSticks component or the
 * network instantiation data.
 */
#include "game/flight/pilot_sticks.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/reflect.h"
#include "platform/net/client/net_view.h"

namespace zeph {

ZEPH_REFLECT(PilotSticks, Component)

bool IsSlotBot(const GameObject& ship) {
  if (ship.GetComponent<PilotSticks>()) return true;
  const NetView* view = ship.GetComponent<NetView>();
  if (!view || view->InstantiationData().empty()) return false;
  const std::string* marker = view->InstantiationData().front().get<std::string>();
  return marker && *marker == PilotSticks::kMarker;
}

int SlotOfBot(const GameObject& ship) {
  if (!IsSlotBot(ship)) return -1;
  const NetView* view = ship.GetComponent<NetView>();
  // IsSlotBot can succeed on the component alone, so the view and its data are checked again
  // before the second value is read.
  if (!view || view->InstantiationData().size() < 2) return -1;
  const int* slot = view->InstantiationData()[1].get<int>();
  return slot ? *slot : -1;
}

bool FlownByLocalPerson(const GameObject& ship) {
  const NetView* view = ship.GetComponent<NetView>();
  // A ship with no network view counts as local.
  return (!view || view->IsMine()) && !IsSlotBot(ship);
}

}  // namespace zeph
