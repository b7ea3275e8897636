/*
 * Checks the value type used for call arguments and properties, the property table built on it,
 * and the printing of enums in log lines. A value takes its kind from the C++ type it is
 * constructed with, and both typed reads and the property check go by that kind afterwards.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/net/client/net_types.h"
#include "platform/net/client/value.h"

namespace zeph::test {
namespace {

TEST(NetValueTest, CppValuesTakeTheirWireKind) {
  struct Case {
    NetValue value;
    NetValueKind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {NetValue(), NetValueKind::Null, "null"},
      {NetValue(true), NetValueKind::Bool, "true"},
      {NetValue(7), NetValueKind::Int, "7"},
      {NetValue(int64_t{-3}), NetValueKind::Int, "-3"},
      {NetValue(short{2}), NetValueKind::Int, "2"},
      {NetValue(1.5), NetValueKind::Float, "1.5"},
      {NetValue(2.5f), NetValueKind::Float, "2.5"},
      {NetValue("WeaponL"), NetValueKind::String, "\"WeaponL\""},  // not bool
      {NetValue(std::string("x")), NetValueKind::String, "\"x\""},
      {NetValue(Vector3(1, 2, 3)), NetValueKind::Vector3, "(1, 2, 3)"},
      {NetValue(Quaternion::identity()), NetValueKind::Quaternion, "(0, 0, 0, 1)"},
      {NetValue(std::vector<int>{1, -1}), NetValueKind::IntArray, "[1, -1]"},
      {NetValue(std::vector<float>{0.5f}), NetValueKind::FloatArray, "[0.5]"},
      {NetValue(std::vector<bool>{true, false}), NetValueKind::BoolArray, "[true, false]"},
      {NetValue(std::vector<std::string>{"a"}), NetValueKind::StringArray, "[\"a\"]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.kind(), c.kind) << c.text;
    EXPECT_EQ(c.value.ToString(), c.text);
  }
  EXPECT_EQ(*NetValue(7).get<int>(), 7);
  // A typed read does not convert: an Int asked for as float gives null, even though an int
  // argument may fill a float parameter of a remote call. Callers must test the pointer before
  // using it.
  EXPECT_EQ(NetValue(7).get<float>(), nullptr);
}

TEST(PropertyTableTest, MergeSetsValuesAndNullRemovesKeys) {
  PropertyTable t{{"pNr", 2}, {"PlayerTeam", 1}, {"IsPlayerReady", false}};
  // One merge covers each case: IsPlayerReady is overwritten, PlayerTeam is removed by its null,
  // PlayerModel is added and pNr, which the update does not mention, stays.
  t.Merge(PropertyTable{{"IsPlayerReady", true}, {"PlayerTeam", nullptr}, {"PlayerModel", 3}});
  // Keys are expected in sorted order, capitals before lower case, not in the order they were
  // inserted.
  EXPECT_EQ(t.keys(), (std::vector<std::string>{"IsPlayerReady", "PlayerModel", "pNr"}));
  EXPECT_TRUE(*t.Get<bool>("IsPlayerReady"));
  EXPECT_EQ(*t.Get<int>("PlayerModel"), 3);
  EXPECT_EQ(t.Get<float>("pNr"), nullptr);  // typed read of another kind
  EXPECT_FALSE(t.Contains("PlayerTeam"));
}

TEST(PropertyTableTest, OnlyPropertyKindsPassTheCheck) {
  struct Case {
    PropertyTable table;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {{{"a", 1}, {"b", 1.5f}, {"c", true}, {"d", "s"}, {"e", std::vector<int>{1}}}, ""},
      {{{"gone", nullptr}}, ""},
      {{{"pos", Vector3(1, 2, 3)}}, "property \"pos\" has the unsupported type Vector3"},
      {{{"ok", 1}, {"rot", Quaternion::identity()}}, "property \"rot\" has the unsupported type Quaternion"},
      {{{"", 1}}, "a property has an empty key"},
  };
  // The message names the offending key, "rot" and not the valid "ok" before it. A null passes
  // because in a merge it stands for removing the key.
  for (const Case& c : cases) EXPECT_EQ(CheckProperties(c.table), c.error);
}

TEST(NetTypesTest, EnumsPrintTheirNamesInLogLines) {
  // The enums are passed to Format without a cast and must come out as the enumerator's name, not
  // its number.
  EXPECT_EQ(Format("OnDisconnected() was called by VESK with reason {0}", DisconnectCause::ClientTimeout),
            "OnDisconnected() was called by VESK with reason ClientTimeout");
  EXPECT_EQ(Format("{0} {1}", ClientState::ConnectedToMaster, NetTarget::AllViaServer),
            "ConnectedToMaster AllViaServer");
}

}  // namespace
}  // namespace zeph::test
