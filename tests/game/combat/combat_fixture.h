// Shared pieces of the combat tests: a headless World with the game's layers, a small impact
// effect template, targets with a trigger hit box and ShipHealth, and shots placed by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "content/game_content.h"
#include "game/combat/ship_health.h"
#include "game/combat/shot_behavior.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "support/test_world.h"

namespace zeph::test {

class CombatTest : public WorldTest {
 protected:
  CombatTest() {
    content::DefineGameLayers(world);
    world.templates().Add("TestSpark", nlohmann::json{{"name", "TestSpark"}}, "test");
  }
  int Layer(const char* name) { return world.layers().NameToLayer(name); }

  // A target of team `team` ("Team1"/"Team2" tag, its target layer) with a trigger sphere.
  ShipHealth* MakeTarget(const std::string& name, Vector3 at, int team = 2, float radius = 1, int health = 100) {
    GameObject* go = world.CreateGameObject(name);
    go->SetTag("Team" + std::to_string(team));
    go->SetLayer(Layer(team == 1 ? "Team1Target" : "Team2Target"));
    go->transform().SetPosition(at);
    auto* sphere = go->AddComponent<SphereCollider>();
    sphere->radius = radius;
    sphere->isTrigger = true;
    auto* h = go->AddComponent<ShipHealth>();
    h->startingHealth = health;
    h->currentHealth = static_cast<float>(health);
    return h;
  }

  // A shot of kind T flying along +z from `at`, tagged for `team`, with a damage range.
  template <class T>
  T* MakeShot(Vector3 at, int team = 1, int dmin = 10, int dmax = 10, float speed = 30,
              Quaternion rotation = Quaternion::identity()) {
    GameObject* go = world.CreateGameObject("Shot");
    go->SetTag("Team" + std::to_string(team) + "AntiAir");
    go->SetLayer(Layer(team == 1 ? "Team1Fire" : "Team2Fire"));
    go->transform().SetPositionAndRotation(at, rotation);
    T* s = go->AddComponent<T>();
    s->impactEFX = TemplateRef{"TestSpark"};
    s->damageMin = dmin;
    s->damageMax = dmax;
    s->bulletSpeed = speed;
    s->ownerId = 77;
    return s;
  }

  // One physics step of 0.02 s (a frame of exactly the fixed step).
  void Step(int n = 1) { world.Run(n, 0.02f); }
};

}  // namespace zeph::test
