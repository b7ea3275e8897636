// Where a finger must touch a widget to reach it, and a finger on an on-screen stick: used by the
// bots and tools that drive the menus and fly the ships.
#pragma once

#include "platform/core/math.h"

namespace zeph {

class EventSystem;
class GameObject;

// A point of the object's rect where it (or a child) is the top-most hit: the centre if possible,
// else the first of a 5 x 5 grid. False when it is not laid out or is covered at every point.
// Brings the layout up to date first.
bool TouchPoint(EventSystem& es, const GameObject& go, Vector2& out);

// A finger on a stick: the first hold puts it down at the stick's centre (and sets `held`), later
// ones move it to centre + axis * half the stick's smaller side. Nothing while the stick is
// missing, hidden or not laid out.
void HoldStick(EventSystem& es, const GameObject* stick, int pointer, bool& held, Vector2 axis);
// Lifts a held finger at the stick's centre; `held` is cleared even when the stick is gone.
void LetGoStick(EventSystem& es, const GameObject* stick, int pointer, bool& held);

}  // namespace zeph
