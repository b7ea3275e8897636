// The news one object of the game gives others, posted on the World's event queue
// (world.events().Post(ShipDied{...})) and delivered to subscribers once a frame, after
// LateUpdate. A news type shared by several libraries lives here; one only its own library posts
// and reads may live beside the poster. Fields are plain values and weak references: a
// subscriber checks a reference before use, the object may be gone by delivery.
#pragma once

#include <string>

#include "game/common/game_types.h"
#include "platform/engine/object.h"

namespace zeph {

class GameObject;

// A ship or other target lost hit points (after shield and armour).
struct ShipDamaged {
  Ref<GameObject> target;
  Ref<GameObject> attacker;  // empty for damage without a source (a collision, a mine)
  int attackerViewId = 0;    // network view ids; 0 offline or unknown
  int targetViewId = 0;
  float amount = 0;
  float healthLeft = 0;
};

// A ship or other target reached zero hit points; posted once per death.
struct ShipDied {
  Ref<GameObject> target;
  int killerViewId = 0;
  int victimViewId = 0;
  std::string tag;  // the target's tag when it died ("Team1", "Team2", "VIP", ...)
};

// An equipment item went into (or, with itemIndex -1, out of) a ship's slot.
struct ItemEquipped {
  Ref<GameObject> ship;
  EquipmentSlot slot = EquipmentSlot::Module1;
  int itemIndex = -1;
};

// No enabled object with this tag is left in the World (the enemy count reached zero).
struct TeamEmptied {
  std::string tag;
};

// The local player's ship started online: its view id and team (the lobby keeps them as
// playernetId and yourteam).
struct LocalShipSpawned {
  int viewId = 0;
  int team = 0;
};

// A line for the kill feed, in its "r,g,b;text|r,g,b;text" colour form.
struct KillFeedLine {
  std::string line;
};

}  // namespace zeph
