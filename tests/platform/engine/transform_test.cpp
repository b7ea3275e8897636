/*
 * The tests build small hierarchies and check that world poses, local values and child order agree
 * after parenting, moving and turning. Float poses are compared axis by axis within a tolerance,
 * while parents and children are compared by pointer.
 */
#include <gtest/gtest.h>

#include "platform/engine/world.h"
#include "support/test_world.h"

namespace zeph::test {
namespace {

class TransformTest : public WorldTest {
 protected:
  static void Near(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
  }
};

TEST_F(TransformTest, ChildFollowsParentPoseAndScale) {
  Transform& p = world.CreateGameObject("P")->transform();
  Transform& c = world.CreateGameObject("C")->transform();
  c.SetParent(&p);
  p.SetPosition({10, 0, 0});
  p.SetRotation(Quaternion::Euler(0, 90, 0));
  p.SetLocalScale({2, 2, 2});
  c.SetLocalPosition({0, 0, 1});
  // Forward of a parent turned 90 degrees about Y is +X; scale doubles the offset.
  Near(c.position(), {12, 0, 0});
  Near(c.forward(), {1, 0, 0});
  // The inverse undoes position, rotation and scale in turn: (12,0,0) less (10,0,0) is (2,0,0),
  // turned back (0,0,2), halved (0,0,1).
  Near(p.InverseTransformPoint({12, 0, 0}), {0, 0, 1});
  // A direction is only rotated, so its length stays 1; a vector is scaled as well and comes out
  // as 2. Neither picks up the parent's position.
  Near(p.TransformDirection({0, 0, 1}), {1, 0, 0});
  Near(p.TransformVector({0, 0, 1}), {2, 0, 0});
}

TEST_F(TransformTest, SetParentKeepsWorldPoseOrLocalValues) {
  Transform& p = world.CreateGameObject("P")->transform();
  p.SetPosition({5, 0, 0});
  Transform& a = world.CreateGameObject("A")->transform();
  a.SetPosition({1, 2, 3});
  // The world position is kept, so the local one is worked out from it: x is 1 - 5 = -4.
  a.SetParent(&p, true);
  Near(a.position(), {1, 2, 3});
  Near(a.localPosition(), {-4, 2, 3});
  Transform& b = world.CreateGameObject("B")->transform();
  b.SetPosition({1, 2, 3});
  // The local values are kept and now count from the parent, so x becomes 5 + 1 = 6.
  b.SetParent(&p, false);
  Near(b.position(), {6, 2, 3});
}

TEST_F(TransformTest, RefusesCycles) {
  Transform& a = world.CreateGameObject("A")->transform();
  Transform& b = world.CreateGameObject("B")->transform();
  b.SetParent(&a);
  // This would close a loop, as a is already the parent of b; both links must stay as they were.
  a.SetParent(&b);
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(b.parent(), &a);
}

TEST_F(TransformTest, RotateAroundTranslateAndLookAt) {
  Transform& t = world.CreateGameObject("T")->transform();
  t.SetPosition({0, 0, 5});
  t.RotateAround(Vector3::zero(), Vector3::up(), 90);
  Near(t.position(), {5, 0, 0});
  t.SetRotation(Quaternion::identity());
  t.Translate({0, 0, 1});
  Near(t.position(), {5, 0, 1});
  t.LookAt(Vector3{5, 0, 10});
  Near(t.forward(), {0, 0, 1});
  t.Rotate({0, 90, 0});
  Near(t.forward(), {1, 0, 0});
  // After the turn the object's own forward is +X, so one unit along its z moves x from 5 to 6.
  t.Translate({0, 0, 1}, Space::Self);
  Near(t.position(), {6, 0, 1});
}

TEST_F(TransformTest, SiblingOrderAndFind) {
  Transform& root = world.CreateGameObject("Root")->transform();
  for (const char* n : {"A", "B", "C"}) world.CreateGameObject(n)->transform().SetParent(&root);
  Transform* c = root.Find("C");
  ASSERT_NE(c, nullptr);
  c->SetAsFirstSibling();
  EXPECT_EQ(root.GetChild(0), c);
  EXPECT_EQ(c->GetSiblingIndex(), 0);
  world.CreateGameObject("Deep")->transform().SetParent(root.Find("B"));
  EXPECT_EQ(root.Find("B/Deep"), root.FindDeep("Deep"));
  EXPECT_EQ(root.Find("B/Missing"), nullptr);
  EXPECT_EQ(root.GetChild(7), nullptr);
}

}  // namespace
}  // namespace zeph::test
