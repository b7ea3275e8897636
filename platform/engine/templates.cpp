/*
 * Builds named prototype hierarchies from JSON and hands them out by name. A lookup tries the map
 * first and then a file under the asset root, so a template is loaded when first asked for; files,
 * ready documents and existing objects all go through Add, which builds the objects and stores
 * them. Two name lists steer the lookup: one stops a file from being built inside its own build,
 * the other stops a refused file from being read again.
 */
#include "platform/engine/templates.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/engine/document.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace zeph {

TemplateLibrary::TemplateLibrary(World& world) : world_(world) {}
TemplateLibrary::~TemplateLibrary() = default;

bool TemplateLibrary::Contains(std::string_view name) const {
  return templates_.count(std::string(name)) > 0;
}

Template* TemplateLibrary::Find(std::string_view name) {
  auto it = templates_.find(std::string(name));
  if (it != templates_.end()) return it->second.get();
  const std::string n(name);
  if (n.empty() || n.find("..") != std::string::npos || n.find('/') != std::string::npos ||
      n.find('\\') != std::string::npos)
    return nullptr;  // template names never reach outside the templates folder
  // Nothing takes a name off this list, so a repaired file is not picked up by this library; a
  // template added by hand under the name is still found, since the map comes first.
  if (std::find(failed_.begin(), failed_.end(), n) != failed_.end()) return nullptr;
  const std::string path = world_.assetRoot() + "/templates/" + n + ".json";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return nullptr;
  if (Loading(n)) return nullptr;  // the builder names the loop
  loading_.push_back(n);
  std::string error = AddFile(n, path);
  // Nested lookups push and pop their own names in pairs, so the last entry is this name again.
  loading_.pop_back();
  if (!error.empty()) {
    Log::Warning("Template \"{0}\" failed to load: {1}", n, error);
    failed_.push_back(n);
    return nullptr;
  }
  return templates_[n].get();
}

std::string TemplateLibrary::Add(std::string name, const nlohmann::json& document,
                                 std::string sourceLabel) {
  if (templates_.count(name)) return "";
  BuiltDocument built = BuildDocument(world_, document, sourceLabel, /*prototype=*/true);
  if (!built.ok()) return built.error;
  if (built.roots.size() != 1) return sourceLabel + ": a template has exactly one root object";
  auto t = std::make_unique<Template>();
  t->name_ = name;
  t->source_ = std::move(sourceLabel);
  t->root_ = built.roots.front();
  t->objects_ = std::move(built.objects);
  templates_.emplace(std::move(name), std::move(t));
  return "";
}

std::string TemplateLibrary::AddFile(std::string name, const std::string& path) {
  nlohmann::json doc;
  std::string error = ReadJsonFile(path, doc);
  if (!error.empty()) return error;
  return Add(std::move(name), doc, path);
}

std::string TemplateLibrary::AddFromObject(std::string name, const GameObject& object) {
  // Checked before the dump, so a taken name costs no serialising.
  if (templates_.count(name)) return "";
  return Add(std::move(name), DumpObject(object), "<object " + object.name() + ">");
}

bool TemplateLibrary::Loading(std::string_view name) const {
  return std::find(loading_.begin(), loading_.end(), name) != loading_.end();
}

bool TemplateLibrary::Failed(std::string_view name) const {
  return std::find(failed_.begin(), failed_.end(), name) != failed_.end();
}

std::vector<std::string> TemplateLibrary::names() const {
  std::vector<std::string> v;
  for (auto& [n, t] : templates_) v.push_back(n);
  // The map has no order of its own; sorting gives a repeatable list.
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace zeph
