/*
 * At start, writes the version from the application settings into the Text on the same object, if
 * it has one.
 */
#include "game/flow/set_version.h"

#include "game/flow/app_context.h"
#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/ui/text.h"

namespace zeph {

ZEPH_REFLECT(SetVersion, Component)

void SetVersion::Start() {
  if (Text* label = GetComponent<Text>())
    label->text = "v" + world().ctx<ApplicationSettings>().version;
}

}  // namespace zeph
