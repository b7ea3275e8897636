// Material: the colour and named properties a renderer draws with. The game writes "_Color"
// (alpha below 1 draws translucent: the cloak), "_EmissionColor" and float properties such as
// "_Amount" (the enemies' cloak amount: 0 visible … 1 gone; drawn as fading alpha).
//
// Every MeshRenderer owns its material (cloned with the object). A material with shared = true
// and a name is instead one per World: every renderer naming it draws the same values, and a
// change through MeshRenderer::sharedMaterial() shows on all of them (the first renderer to use
// the name defines its values). MeshRenderer::instanceMaterial() detaches a renderer from the
// shared one, copying its current values, like the engine's per-renderer material instances.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace zeph {

class World;

struct MaterialFloat {
  using ZephStructTag = MaterialFloat;
  std::string name;
  float value = 0;
};

struct MaterialColor {
  using ZephStructTag = MaterialColor;
  std::string name;
  Color value = Color::white();
};

struct Material {
  using ZephStructTag = Material;
  std::string name;
  bool shared = false;
  Color color = Color::white();      // "_Color"
  Color emission = Color::black();   // "_EmissionColor" (rgb added after lighting)
  std::vector<MaterialFloat> floats;  // other float properties ("_Amount", ...)
  std::vector<MaterialColor> colors;  // other colour properties

  // "_Color" and "_EmissionColor" (also "_Emission") are the drawn ones; any other name is
  // kept as a property and read back by GetColor.
  void SetColor(std::string_view property, Color c);
  // White for an unknown property (black for the emission).
  Color GetColor(std::string_view property) const;
  void SetFloat(std::string_view property, float v);
  float GetFloat(std::string_view property, float defaultValue = 0) const;
  bool HasProperty(std::string_view property) const;

  // The colour drawn: "_Color" with its alpha times 1 - "_Amount" (clamped to 0..1).
  Color drawColor() const;
};

// The World's shared materials by name. world.ctx<MaterialLibrary>().
class MaterialLibrary {
 public:
  // The shared material of that name; made from initial the first time.
  Material& Get(const std::string& name, const Material& initial);
  Material* Find(std::string_view name);
  size_t size() const { return materials_.size(); }

 private:
  std::map<std::string, std::unique_ptr<Material>, std::less<>> materials_;
};

}  // namespace zeph
