// The second type named "Widget".
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph::beta {
class Widget : public Component {
 public:
  float weight = 2;
};
ZEPH_REFLECT(Widget, Component, weight)
}  // namespace zeph::beta

namespace zeph::test {
int BetaWidgetLinked() { return 1; }
}  // namespace zeph::test
