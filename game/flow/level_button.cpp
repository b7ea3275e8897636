/*
 * Registers the four marks of a level-map button for reflection.
 */
#include "game/flow/level_button.h"

#include "platform/engine/reflect.h"

namespace zeph {

ZEPH_REFLECT(LevelButton, Component, lockImage, jetImage, sightImage, unlocker)

}  // namespace zeph
