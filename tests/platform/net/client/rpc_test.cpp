/*
 * Exercises the registry of remotely callable methods: how a registered member function yields a
 * signature, which argument lists that signature accepts, and how a call reaches a component. The
 * Turret methods are registered by the tests themselves, while the VeskRpc names have to be in the
 * registry already. Everything goes through RpcRegistry::Get(), so an entry made by one test can
 * still be there for the next; tests that use TurretAim register it again with the same signature
 * and sender rule, which leaves their order free.
 */
#include <gtest/gtest.h>

#include "net_test_support.h"

namespace zeph::test {
namespace {

class Turret : public Component {
 public:
  // Folds both arguments into one number, so a single check on last shows that yaw and mode both
  // arrived.
  void Aim(float yaw, int mode) { last = yaw + mode; }
  // A const method with a const reference parameter: neither const nor the reference shows up in
  // the signature, which is plain "(string)".
  void Tag(const std::string&) const {}
  float last = 0;
};

TEST(RpcRegistryTest, SignaturesComeFromTheMemberFunction) {
  ASSERT_TRUE(NetRpc<Turret>::Register("TurretAim", &Turret::Aim, RpcSender::Anyone));
  ASSERT_TRUE(NetRpc<Turret>::Register("TurretTag", &Turret::Tag, RpcSender::Anyone));
  const RpcRegistry::Group* aim = RpcRegistry::Get().Find("TurretAim");
  ASSERT_NE(aim, nullptr);
  EXPECT_EQ(aim->methods.front()->Signature(), "(float, int)");
  EXPECT_EQ(RpcRegistry::Get().Find("VeskRpcFire")->methods.front()->Signature(), "(string)");
  EXPECT_EQ(RpcRegistry::Get().Find("VeskRpcTeleportRequest")->methods.front()->Signature(),
            "(Vector3, Quaternion, Vector3)");
  EXPECT_EQ(RpcRegistry::Get().Find("NoSuchCall"), nullptr);
}

TEST(RpcRegistryTest, ArgumentsAreCheckedAgainstTheParameters) {
  NetRpc<Turret>::Register("TurretAim", &Turret::Aim, RpcSender::Anyone);
  const RpcMethod& m = *RpcRegistry::Get().Find("TurretAim")->methods.front();
  struct Case {
    std::vector<NetValue> args;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{1.5f, 2}, true},
      {{3, 2}, true},        // an int fills a float
      {{1.5f, 2.0f}, false},  // a float never fills an int
      {{1.5f}, false},
      {{1.5f, 2, 3}, false},
      {{"1.5", 2}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(m.Accepts(c.args), c.accepted) << DescribeArgs(c.args);
}

TEST(RpcRegistryTest, AnEmptyArrayFillsAnyArrayParameter) {
  const RpcMethod& m = *RpcRegistry::Get().Find("VeskRpcLoadEquipments")->methods.front();
  struct Case {
    NetValue arg;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {std::vector<int>{1, 2}, true},
      {std::vector<int>{}, true},
      {std::vector<std::string>{}, true},  // a wire that does not type empty arrays
      {std::vector<std::string>{"1"}, false},
      {std::vector<float>{1.0f}, false},
      {1, false},
  };
  // The span has length one because the whole array is a single argument, not one argument per
  // element.
  for (const Case& c : cases) EXPECT_EQ(m.Accepts(std::span(&c.arg, 1)), c.accepted) << c.arg.ToString();

  World world(TestOptions());
  World::Scope scope(world);
  auto* gun = world.CreateGameObject("G")->AddComponent<Gun>();
  const NetValue empty = std::vector<float>{};
  // Accepting the value is not enough: the float-typed empty array must also reach a parameter
  // that refuses filled float arrays, and arrive there as an empty list.
  m.Invoke(m.Cast(*gun), std::span(&empty, 1), NetMessageInfo{});
  EXPECT_EQ(world.ctx<NetLog>().lines, (std::vector<std::string>{"Equip []"}));
}

TEST(RpcRegistryTest, RepeatedRegistrationIsIgnoredAndAnotherSignatureRefused) {
  LogCapture log;
  EXPECT_TRUE(NetRpc<Turret>::Register("TurretAim", &Turret::Aim, RpcSender::Anyone));
  // An identical repeat reports success and adds no second overload, so callers need not track
  // whether they registered before.
  EXPECT_TRUE(NetRpc<Turret>::Register("TurretAim", &Turret::Aim, RpcSender::Anyone));
  EXPECT_EQ(RpcRegistry::Get().Find("TurretAim")->methods.size(), 1u);
  EXPECT_EQ(log.Warnings(), 0);
  EXPECT_FALSE(NetRpc<Turret>::Register("TurretAim", &Turret::Tag, RpcSender::Anyone));
  EXPECT_TRUE(log.Contains(
      "\"TurretAim\" is already registered with (float, int) from anyone; (string) from anyone refused"));
  // The same signature with another sender rule is a conflict too: receivers would disagree.
  EXPECT_FALSE(NetRpc<Turret>::Register("TurretAim", &Turret::Aim, RpcSender::Master));
  EXPECT_TRUE(log.Contains("(float, int) from anyone; (float, int) from the master client refused"));
  // Both refused attempts must leave the group untouched, with the first registration and its
  // sender rule still in force.
  EXPECT_EQ(RpcRegistry::Get().Find("TurretAim")->methods.size(), 1u);
  EXPECT_EQ(RpcRegistry::Get().Find("TurretAim")->methods.front()->sender(), RpcSender::Anyone);
}

TEST(RpcRegistryTest, InvokeConvertsIntToFloat) {
  World world(TestOptions());
  World::Scope scope(world);
  NetRpc<Turret>::Register("TurretAim", &Turret::Aim, RpcSender::Anyone);
  auto* t = world.CreateGameObject("T")->AddComponent<Turret>();
  const RpcMethod& m = *RpcRegistry::Get().Find("TurretAim")->methods.front();
  void* self = m.Cast(*t);
  ASSERT_NE(self, nullptr);
  // Cast gives null for a component of another type, here the Transform, so its result has to be
  // checked before it goes to Invoke.
  EXPECT_EQ(m.Cast(t->transform()), nullptr);
  const NetValue args[] = {NetValue(4), NetValue(2)};
  m.Invoke(self, args, NetMessageInfo{});
  // The int 4 becomes yaw 4.0 and mode stays 2, so last is 6.
  EXPECT_FLOAT_EQ(t->last, 6.0f);
}

}  // namespace
}  // namespace zeph::test
