// Shared pieces of the teleporter tests: a planet with its attractor, the chase camera's anchor
// with the main camera, both team bases with their camera points, effect templates, and a
// player-type ship that carries a teleporter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "content/game_content.h"
#include "game/flight/cameras/smooth_follow.h"
#include "game/flight/faux_gravity_attractor.h"
#include "game/flight/faux_gravity_body.h"
#include "game/flight/third_person_input.h"
#include "game/world/teleporter.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/physics/collider.h"
#include "platform/render/components/camera.h"

namespace zeph::test {

// Each World has its own template library, so this must be called for every world before a ship is
// spawned there. The effect templates hold nothing but a name, which is what CountNamed and
// FindNamed look for.
inline void AddWarpTemplates(World& w) {
  TemplateLibrary& t = w.templates();
  for (const char* fx : {"TestFlash", "TestGateFlash", "TestStreak"}) t.Add(fx, nlohmann::json{{"name", fx}}, "test");
  // Ordinary gravity and drag are off, so apart from its own flight the ship feels the pull of the
  // attractors through FauxGravityBody. The cameraTarget path begins with the template's own name
  // and must match the child declared at the end.
  t.Add("JumpShip",
        nlohmann::json{{"name", "JumpShip"},
                       {"tag", "Team1"},
                       {"layer", "Team1Target"},
                       {"components",
                        {{{"type", "NetView"}, {"synchronization", "UnreliableOnChange"}},
                         {{"type", "NetTransformSync"}},
                         {{"type", "Rigidbody"}, {"useGravity", false}, {"freezeRotation", true}, {"drag", 0}},
                         {{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 1}},
                         {{"type", "FauxGravityBody"}},
                         {{"type", "ShipSetup"}},
                         {{"type", "ThirdPersonInput"}, {"activeAI", true}, {"cameraTarget", "JumpShip/CameraTarget"}},
                         {{"type", "Teleporter"},
                          {"WarpAreaFX", "TestFlash"},
                          {"WarpGateFX", "TestGateFlash"},
                          {"WarpSpeedFX", "TestStreak"}}}},
                       {"children", {{{"name", "CameraTarget"}, {"position", {0, 8, -22}}}}}},
        "test");
}

// The scene objects a jump uses, in World w.
struct WarpScene {
  // The planet stays at the origin, and the bases stand 78 units above and below it. The objects
  // belong to the World; this struct only points to them.
  explicit WarpScene(World& w) {
    planet = w.CreateGameObject("Planet");
    planet->SetTag("World");
    auto* a = planet->AddComponent<FauxGravityAttractor>();
    a->gravityenabled = true;
    attractor = a;
    anchor = w.CreateGameObject("CameraAnchor");
    follow = anchor->AddComponent<SmoothFollow>();
    GameObject* cam = w.CreateGameObject("PlayerCamera");
    cam->SetTag("MainCamera");
    // The camera sits on the anchor with no offset of its own, so moving the anchor moves the
    // view. The tests can therefore read the anchor's position as the camera's.
    cam->transform().SetParent(&anchor->transform(), false);
    camera = cam->AddComponent<Camera>();
    // The zoom tests count from this angle, and changing it would shift their timings.
    camera->fieldOfView = 45;
    base1 = Base(w, "WarpAreaTeam1", {0, 78, 0}, Quaternion::identity());
    // Turned by 180 degrees about x, so its up axis also points away from the planet.
    base2 = Base(w, "WarpAreaTeam2", {0, -78, 0}, Quaternion::Euler(180, 0, 0));
  }
  // The camera point is a child with a local offset, so it turns with the base. For the first base
  // it comes to (0, 86, -22), for the upturned second one to (0, -86, 22).
  static GameObject* Base(World& w, const std::string& name, Vector3 at, Quaternion rotation) {
    GameObject* b = w.CreateGameObject(name);
    b->transform().SetPositionAndRotation(at, rotation);
    GameObject* c = w.CreateGameObject(name + "Camera");
    c->transform().SetParent(&b->transform(), false);
    c->transform().SetLocalPosition({0, 8, -22});
    return b;
  }
  // Relies on the camera point being the base's first child. A child added to a base ahead of it
  // would be returned instead.
  Transform& camPoint(GameObject* base) const { return *base->transform().GetChild(0); }

  GameObject* planet = nullptr;
  FauxGravityAttractor* attractor = nullptr;
  GameObject* anchor = nullptr;
  SmoothFollow* follow = nullptr;
  Camera* camera = nullptr;
  GameObject* base1 = nullptr;
  GameObject* base2 = nullptr;
};

// Live objects named name (effects keep their template's name).
inline int CountNamed(const World& w, const std::string& name) {
  int n = 0;
  w.ForEachObject([&](GameObject& g) { n += g.name() == name && !g.destroyRequested(); }, false);
  return n;
}
// The walk visits every object, so the check on found keeps the first match from being replaced by
// a later one. Returns null when there is none.
inline GameObject* FindNamed(const World& w, const std::string& name) {
  GameObject* found = nullptr;
  w.ForEachObject([&](GameObject& g) { if (!found && g.name() == name && !g.destroyRequested()) found = &g; }, false);
  return found;
}

}  // namespace zeph::test
