#include "content/game_content.h"

#include "platform/engine/layers.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace zeph::content {

void DefineGameLayers(World& world) {
  Layers& layers = world.layers();
  layers.Define(8, "Team1Target");
  layers.Define(9, "Team2Target");
  layers.Define(10, "Team1Fire");
  layers.Define(11, "Team2Fire");
  layers.Define(12, "Stealth");
  layers.Define(13, "World");
  layers.Define(14, "Pickup");
  layers.Define(15, "Team1");  // a ship model seen by everyone (stealth restores it)
}

void RegisterGameContent(World& world) {
  DefineGameLayers(world);
  world.scenes().Register(0, kOpeningScene, {"scenes/OpeningScene.json", {}});
  world.scenes().Register(1, kMainScene, {"", MainSceneDocument});
  // Still scenes of the skills' projectiles for the documentation's pictures (zeph --scene NAME).
  world.scenes().Register(2, "SkillShowcaseSalvo", {"scenes/SkillShowcaseSalvo.json", {}});
  world.scenes().Register(3, "SkillShowcaseBeam", {"scenes/SkillShowcaseBeam.json", {}});
}

}  // namespace zeph::content
