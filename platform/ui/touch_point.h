// Where a finger must touch a widget to reach it: used by the bots and tools that drive the menus.
#pragma once

#include "platform/core/math.h"

namespace zeph {

class EventSystem;
class GameObject;

// A point of the object's rect where it (or a child) is the top-most hit: the centre if possible,
// else the first of a 5 x 5 grid. False when it is not laid out or is covered at every point.
// Brings the layout up to date first.
bool TouchPoint(EventSystem& es, const GameObject& go, Vector2& out);

}  // namespace zeph
