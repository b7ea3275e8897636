// The 32 named physics/render layers of a World. Engine defaults occupy the low indices;
// the game names its own at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zeph {

class Layers {
 public:
  Layers();
  // Names layer index 0..31 (replacing any name it had).
  void Define(int index, std::string name);
  int NameToLayer(std::string_view name) const;  // -1 when unknown
  const std::string& LayerToName(int index) const;  // "" when unnamed or out of range
  // Mask with the bits of the named layers; unknown names add nothing (and warn).
  uint32_t GetMask(std::initializer_list<std::string_view> names) const;

 private:
  std::array<std::string, 32> names_;
};

}  // namespace zeph
