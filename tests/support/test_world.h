// Test support shared by every suite: a fresh headless World per test, stepped explicitly.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/world.h"

namespace zeph::test {

// A World with an in-memory settings store and the repository's assets (or a folder of its own).
inline World::Options TestOptions(uint64_t seed = 1, std::string assetRoot = {}) {
  World::Options o;
  o.seed = seed;
  o.settingsPath = ":memory:";
  o.assetRoot = assetRoot.empty() ? std::string(ZEPH_SOURCE_DIR) + "/assets" : assetRoot;
  return o;
}

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() : world(TestOptions()), scope(world) {}
  // Frames of 1/60 s on the virtual clock.
  void Frames(int n, float dt = 1.0f / 60.0f) { world.Run(n, dt); }
  World world;
  World::Scope scope;
};

// A fresh empty folder under the system temp directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("zeph-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  static int& counter() {
    static int c = 0;
    return c;
  }
  std::filesystem::path path_;
};

}  // namespace zeph::test
