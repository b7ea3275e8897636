/*
 * Two small components tied to NetService: one copies its state into a label every frame, the
 * other fills its template table once, at Start.
 */
#include "game/net/connection_status.h"

#include "platform/core/log.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(ConnectionStatus, Component, connectionStatusMessage, ConnectionStatusText)
ZEPH_REFLECT(ZephVeskPrefabPool, Component, names, templates)

void ConnectionStatus::Update() {
  Text* label = ConnectionStatusText ? ConnectionStatusText.get() : GetComponent<Text>();
  if (!label) return;
  label->text = connectionStatusMessage + std::string(world().ctx<NetService>().ConnectionStateName());
}

void ZephVeskPrefabPool::Start() {
  NetService& net = world().ctx<NetService>();
  // Only the service's default table is filled; any other is left as it is.
  if (!net.UsesDefaultTemplateTable()) return;
  // Pairs end with the shorter list.
  for (size_t i = 0; i < names.size() && i < templates.size(); ++i) {
    // A name the service already knows keeps its template.
    if (names[i].empty() || net.HasTemplate(names[i])) continue;
    if (Template* t = world().templates().Find(templates[i].name)) net.RegisterTemplate(names[i], t->root());
    else Log::Warning("ZephVeskPrefabPool: no template {0}", templates[i].name);
  }
}

}  // namespace zeph
