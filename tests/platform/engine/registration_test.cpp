// Start-up refuses a type name registered twice and a linked library whose registration call
// was never made. Each case runs in a child process (death tests): the registry is process-wide.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/engine/registration.h"
#include "platform/engine/world.h"

ZEPH_LIBRARY_REGISTRATION(zeph_test_duplicates)

namespace zeph::test {
int AlphaWidgetLinked();
int BetaWidgetLinked();
}  // namespace zeph::test

namespace zeph {
namespace {

// The library's sources are in the program either way.
const int kLinked = test::AlphaWidgetLinked() + test::BetaWidgetLinked();

World::Options Quiet() {
  World::Options o;
  o.settingsPath = ":memory:";
  return o;
}

// A program's start: the World refuses to start and the program stops with its reason.
[[noreturn]] void StartUp(bool registerLibrary) {
  if (registerLibrary) Register_zeph_test_duplicates();
  try {
    World w(Quiet());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::exit(3);
  }
  std::exit(0);
}

TEST(RegistrationDeathTest, ALinkedLibraryWithoutItsRegistrationCallStopsStartUp) {
  ASSERT_EQ(kLinked, 2);
  EXPECT_FALSE(TypeRegistry::Get().IsLibraryRegistered("zeph_test_duplicates"));
  EXPECT_EQ(TypeRegistry::Get().Find("Widget"), nullptr) << "waits for the registration call";
  EXPECT_EXIT(StartUp(false), testing::ExitedWithCode(3),
      "library zeph_test_duplicates is linked but its registration call "
      "Register_zeph_test_duplicates\\(\\) was never made \\(its types: Widget, Widget\\)");
}

TEST(RegistrationDeathTest, ADuplicateTypeNameStopsStartUpNamingBothTypes) {
  EXPECT_EXIT(StartUp(true), testing::ExitedWithCode(3),
      "type name \"Widget\" is registered twice: by zeph::alpha::Widget \\(.*alpha_widget.cpp\\) "
      "and by zeph::beta::Widget \\(.*beta_widget.cpp\\)");
}

TEST(RegistrationTest, TheFirstTypeKeepsTheNameAndTheSecondIsNotFindable) {
  Register_zeph_test_duplicates();
  const TypeInfo* widget = TypeRegistry::Get().Find("Widget");
  ASSERT_NE(widget, nullptr);
  EXPECT_NE(widget->FindField("size"), nullptr) << "zeph::alpha::Widget registered first";
  EXPECT_EQ(widget->FindField("weight"), nullptr) << "the second never overwrites the first";
  EXPECT_EQ(TypeRegistry::Get().StartupProblems().size(), 1u);
  EXPECT_THROW(TypeRegistry::Get().CheckStartup(), std::runtime_error);
}

}  // namespace
}  // namespace zeph
