/*
 * Lists the fields of a Mission record for the reflection system.
 */
#include "game/flow/mission.h"

namespace zeph {

ZEPH_REFLECT_RECORD(Mission, ::zeph::Reflected, name, missionID, level, enemyPhoto, missionDetails)

}  // namespace zeph
