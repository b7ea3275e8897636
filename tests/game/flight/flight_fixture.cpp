#include "flight_fixture.h"

#include "platform/engine/reflect.h"

namespace zeph::test {

// Named so that ship documents in the tests can list them.
ZEPH_REFLECT(FlightTestHealth, Component, energy, hitCapsule)
ZEPH_REFLECT(FlightTestSkills, Component)
ZEPH_REFLECT(FlightTestTrail, Component)

}  // namespace zeph::test
