// The game's built-in content: its physics layers, the two scenes of the build ("OpeningScene",
// build index 0, from assets/scenes/OpeningScene.json; "MainScene", build index 1, made in code)
// and the main scene's document.
#pragma once

#include <nlohmann/json.hpp>

namespace zeph {

class World;

namespace content {

inline constexpr const char* kOpeningScene = "OpeningScene";
inline constexpr const char* kMainScene = "MainScene";
inline constexpr int kMissionButtons = 12;  // level-map buttons in the main scene

// Names the game's layers ("Team1Target", "Team2Target", "Team1Fire", "Team2Fire", "Stealth",
// "World", "Pickup") and registers both scenes. Call once per World, before loading a scene.
void RegisterGameContent(World& world);
void DefineGameLayers(World& world);

// The main scene: game manager, cameras, sun, spawn points and the whole menu and HUD tree.
nlohmann::json MainSceneDocument();

}  // namespace content
}  // namespace zeph
