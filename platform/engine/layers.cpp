/*
 * Maps layer names to indices 0..31 and back, and combines named layers into a bit mask.
 */
#include "platform/engine/layers.h"

#include "platform/core/log.h"

namespace zeph {

Layers::Layers() {
  names_[0] = "Default";
  names_[1] = "TransparentFX";
  names_[2] = "Ignore Raycast";
  names_[4] = "Water";
  names_[5] = "UI";
}

void Layers::Define(int index, std::string name) {
  if (index < 0 || index >= 32) {
    Log::Warning("Layer index {0} out of range 0..31 for \"{1}\"", index, name);
    return;
  }
  names_[index] = std::move(name);
}

int Layers::NameToLayer(std::string_view name) const {
  // Unnamed slots hold empty strings, so without this check an empty name would match the first of
  // them, index 3 under the defaults.
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (names_[i] == name) return i;
  return -1;
}

const std::string& Layers::LayerToName(int index) const {
  static const std::string empty;
  return (index < 0 || index >= 32) ? empty : names_[index];
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) const {
  // With the default names, "Default" and "UI" set bits 0 and 5: 1 | 32 = 33.
  uint32_t mask = 0;
  for (std::string_view n : names) {
    int i = NameToLayer(n);
    if (i < 0)
      Log::Warning("Unknown layer \"{0}\" in a layer mask", n);
    else
      mask |= 1u << i;
  }
  return mask;
}

}  // namespace zeph
