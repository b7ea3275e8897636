// ConnectionStatus: the small label of the online menus that shows the room service client's
// connection state each frame. ZephVeskPrefabPool: the scene's (name, template) pairs added to
// the service's template table at start-up.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Text;

class ConnectionStatus : public Component {
 public:
  std::string connectionStatusMessage = "    Connection Status: ";
  Ref<Text> ConnectionStatusText;  // the label; this object's own Text when empty

  void Update() override;
};

class ZephVeskPrefabPool : public Component {
 public:
  std::vector<std::string> names;       // template names, in pairs with templates
  std::vector<TemplateRef> templates;

  void Start() override;
};

}  // namespace zeph
