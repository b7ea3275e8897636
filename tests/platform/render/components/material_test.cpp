#include <gtest/gtest.h>

#include "platform/engine/document.h"
#include "platform/engine/world.h"
#include "platform/render/components/mesh_renderer.h"
#include "platform/render/components/team_palette.h"
#include "support/test_world.h"

namespace zeph {
namespace {

using MaterialTest = test::WorldTest;

TEST(MaterialPropertiesTest, NamedPropertiesReadBackAndTheDrawnColourFollowsColorAndAmount) {
  Material m;
  const Color cloaked(191 / 255.0f, 191 / 255.0f, 191 / 255.0f, 70 / 255.0f);
  m.SetColor("_Color", cloaked);
  m.SetColor("_EmissionColor", Color(0.2f, 0.1f, 0, 1));
  m.SetColor("_RimColor", Color::cyan());
  EXPECT_EQ(m.GetColor("_Color"), cloaked);
  EXPECT_EQ(m.color, cloaked);
  EXPECT_EQ(m.emission, Color(0.2f, 0.1f, 0, 1));
  EXPECT_EQ(m.GetColor("_RimColor"), Color::cyan());
  EXPECT_EQ(m.GetColor("_Unknown"), Color::white());
  EXPECT_FALSE(m.HasProperty("_Amount"));

  struct Case {
    float amount, alpha;
  } cases[] = {{0, 70 / 255.0f}, {0.5f, 35 / 255.0f}, {1, 0}, {2, 0}, {-1, 70 / 255.0f}};
  for (const Case& c : cases) {
    m.SetFloat("_Amount", c.amount);
    EXPECT_FLOAT_EQ(m.GetFloat("_Amount"), c.amount);
    EXPECT_NEAR(m.drawColor().a, c.alpha, 1e-6f) << "amount " << c.amount;
    EXPECT_EQ(m.drawColor().r, cloaked.r);
  }
  EXPECT_EQ(m.floats.size(), 1u);  // set again, not added again
}

TEST_F(MaterialTest, SharedMaterialsChangeTogetherAndInstancesDetach) {
  auto make = [&](const char* name) {
    GameObject* go = world.CreateGameObject(name);
    go->AddComponent<MeshFilter>()->mesh = "ShipFighter";
    MeshRenderer* r = go->AddComponent<MeshRenderer>();
    r->material.name = "Hull";
    r->material.shared = true;
    r->material.color = Color::gray();
    return r;
  };
  MeshRenderer* a = make("A");
  MeshRenderer* b = make("B");
  a->sharedMaterial().SetColor("_Color", Color::red());
  EXPECT_EQ(b->drawnMaterial().color, Color::red());

  // An instance keeps the shared values it had and then goes its own way.
  Material& own = b->instanceMaterial();
  EXPECT_EQ(own.color, Color::red());
  own.SetColor("_Color", Color::blue());
  EXPECT_EQ(b->drawnMaterial().color, Color::blue());
  EXPECT_EQ(a->drawnMaterial().color, Color::red());
  a->sharedMaterial().SetColor("_Color", Color::green());
  EXPECT_EQ(b->drawnMaterial().color, Color::blue());

  // A clone of the instanced renderer keeps its own material; a clone of a shared one shares.
  GameObject* bClone = world.Instantiate(b->gameObject());
  GameObject* aClone = world.Instantiate(a->gameObject());
  EXPECT_EQ(bClone->GetComponent<MeshRenderer>()->drawnMaterial().color, Color::blue());
  EXPECT_EQ(aClone->GetComponent<MeshRenderer>()->drawnMaterial().color, Color::green());
}

TEST_F(MaterialTest, UnsharedRenderersOwnTheirMaterialFromTheTemplate) {
  nlohmann::json doc = {
      {"name", "Ship"},
      {"components",
       {{{"type", "MeshFilter"}, {"mesh", "Planet"}, {"planet", {{"seed", 9}, {"radius", 12}}}},
        {{"type", "MeshRenderer"},
         {"material", {{"color", {1, 0, 0, 0.5}}, {"floats", {{{"name", "_Amount"}, {"value", 0.25}}}}}}}}}};
  BuiltDocument built = BuildDocument(world, doc, "ship.json", true);
  ASSERT_TRUE(built.ok()) << built.error;
  GameObject* one = world.Instantiate(*built.roots[0]);
  GameObject* two = world.Instantiate(*built.roots[0]);
  one->GetComponent<MeshRenderer>()->instanceMaterial().SetColor("_Color", Color::white());
  const Material& m2 = two->GetComponent<MeshRenderer>()->drawnMaterial();
  EXPECT_EQ(m2.color, Color(1, 0, 0, 0.5f));
  EXPECT_NEAR(m2.drawColor().a, 0.375f, 1e-6f);
  MeshFilter* f = two->GetComponent<MeshFilter>();
  EXPECT_EQ(f->planet.seed, 9);
  // The planet's shape is part of the key, so a changed seed is a new mesh.
  std::string before = f->meshKey();
  f->planet.seed = 10;
  EXPECT_NE(f->meshKey(), before);
  EXPECT_EQ(two->GetComponent<MeshRenderer>()->filter(), f);
}

TEST(TeamPaletteTest, SwapsOnlyTheGameTeamColoursAndOnlyWhenAsked) {
  TeamPalette p;
  const Color localGreen(174 / 255.0f, 245 / 255.0f, 100 / 255.0f, 0.5f);
  const Color otherRed(188 / 255.0f, 83 / 255.0f, 79 / 255.0f, 1);
  EXPECT_EQ(p.Apply(localGreen), localGreen);  // off by default: the game's own colours
  p.colorBlindSafe = true;
  Color g = p.Apply(localGreen), r = p.Apply(otherRed);
  EXPECT_NE(g, localGreen);
  EXPECT_FLOAT_EQ(g.a, 0.5f);  // alpha kept
  EXPECT_NE(r, otherRed);
  // The replacements differ most in blue against yellow, which red-green blindness keeps.
  EXPECT_GT(std::abs((g.b - g.r) - (r.b - r.r)), 0.8f);
  EXPECT_EQ(p.Apply(Color::red()), Color::red());  // plain red text is not a team colour
  EXPECT_EQ(p.Apply(Color(1, 0.4f, 0.5f)), r);     // the kill feed's team-2 names
  EXPECT_EQ(p.TeamColor(2), r);
  EXPECT_EQ(p.TeamColor(3), Color::white());
}

}  // namespace
}  // namespace zeph
