/*
 * Finds an object by name and offers the message to its MessageReceiver components, warning when
 * nobody takes it.
 */
#include "game/ui/object_message.h"

#include "platform/core/log.h"
#include "platform/engine/world.h"

namespace zeph {

bool SendObjectMessage(World& world, std::string_view objectName, std::string_view method,
                       const std::string& argument) {
  GameObject* target = world.Find(objectName);
  if (!target) {
    Log::Warning("Message {0} to \"{1}\": no such object", std::string(method), std::string(objectName));
    return false;
  }
  bool taken = false;
  for (MessageReceiver* r : target->GetComponents<MessageReceiver>()) {
    // Each receiver is asked, even after one has accepted, so several may act on one message; a
    // later refusal does not clear taken.
    if (r->ReceiveMessage(method, argument)) taken = true;
  }
  if (!taken)
    Log::Warning("Message {0} to \"{1}\": no component takes it", std::string(method), std::string(objectName));
  return taken;
}

}  // namespace zeph
