/*
 * Stores a material's two drawn colours in fixed fields and any other property in short lists
 * searched by name. Setters overwrite an existing entry or append one, so names stay unique within
 * each list. MaterialLibrary keeps one Material per name for renderers to share.
 */
#include "platform/render/components/material.h"

#include <algorithm>

#include "platform/engine/reflect.h"

namespace zeph {

ZEPH_REFLECT_STRUCT(MaterialFloat, name, value)
ZEPH_REFLECT_STRUCT(MaterialColor, name, value)
ZEPH_REFLECT_STRUCT(Material, name, shared, color, emission, floats, colors)

namespace {
// These names are aliases of one field: writing "_TintColor" changes what "_Color" reads.
bool IsColor(std::string_view p) { return p == "_Color" || p == "_TintColor" || p == "_BaseColor"; }
bool IsEmission(std::string_view p) { return p == "_EmissionColor" || p == "_Emission"; }
}  // namespace

void Material::SetColor(std::string_view property, Color c) {
  if (IsColor(property)) return void(color = c);
  if (IsEmission(property)) return void(emission = c);
  for (MaterialColor& mc : colors)
    if (mc.name == property) return void(mc.value = c);
  colors.push_back({std::string(property), c});
}

Color Material::GetColor(std::string_view property) const {
  if (IsColor(property)) return color;
  if (IsEmission(property)) return emission;
  for (const MaterialColor& mc : colors)
    if (mc.name == property) return mc.value;
  return Color::white();
}

void Material::SetFloat(std::string_view property, float v) {
  for (MaterialFloat& f : floats)
    if (f.name == property) return void(f.value = v);
  floats.push_back({std::string(property), v});
}

float Material::GetFloat(std::string_view property, float defaultValue) const {
  for (const MaterialFloat& f : floats)
    if (f.name == property) return f.value;
  return defaultValue;
}

// The colour and emission names count as present even if never set. For other names this tells a
// stored white or zero from the getters' fallback.
bool Material::HasProperty(std::string_view property) const {
  if (IsColor(property) || IsEmission(property)) return true;
  for (const MaterialFloat& f : floats)
    if (f.name == property) return true;
  for (const MaterialColor& c : colors)
    if (c.name == property) return true;
  return false;
}

Color Material::drawColor() const {
  Color c = color;
  if (!floats.empty()) {
    // With alpha 0.8 and "_Amount" 0.25 the drawn alpha is 0.8 × 0.75 = 0.6; the stored colour
    // stays as it was.
    float amount = std::clamp(GetFloat("_Amount", 0), 0.0f, 1.0f);
    c.a *= 1 - amount;
  }
  return c;
}

Material& MaterialLibrary::Get(const std::string& name, const Material& initial) {
  auto it = materials_.find(name);
  // initial matters only for the first caller; later ones get the existing values. Entries are
  // never erased or replaced here, so MeshRenderer can keep a pointer to one.
  if (it == materials_.end()) it = materials_.emplace(name, std::make_unique<Material>(initial)).first;
  return *it->second;
}

Material* MaterialLibrary::Find(std::string_view name) {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second.get();
}

}  // namespace zeph
