/*
 * Registers the hero record's fields with the reflection system, each under its member name.
 */
#include "game/common/spacecraft.h"

namespace zeph {

ZEPH_REFLECT_RECORD(Spacecraft, ::zeph::Reflected, name, piloticon, playerModel, ModelType,
                    equipments, ArmorHealth, ArmorDefense, Energy, MaxSpeed, AttackMin, AttackMax,
                    CriticalRate)

}  // namespace zeph
