// One of two types that take the same registered name, in a library of their own.
#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph::alpha {
class Widget : public Component {
 public:
  int size = 1;
};
ZEPH_REFLECT(Widget, Component, size)
}  // namespace zeph::alpha

namespace zeph::test {
// Referenced by the test, so the linker keeps this source (and its registrar).
int AlphaWidgetLinked() { return 1; }
}  // namespace zeph::test
