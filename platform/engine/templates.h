// Templates (prefabs): hidden prototype hierarchies built once from data; World::Instantiate
// clones them into live objects. Live state never flows back into a template.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace zeph {

class World;
class GameObject;

class Template {
 public:
  const std::string& name() const { return name_; }
  GameObject& root() const { return *root_; }
  const std::string& source() const { return source_; }

 private:
  friend class TemplateLibrary;
  std::string name_;
  std::string source_;
  GameObject* root_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> objects_;
};

class TemplateLibrary {
 public:
  explicit TemplateLibrary(World& world);
  ~TemplateLibrary();

  // By name; a name not added yet is looked for as <asset root>/templates/<name>.json.
  // Null when absent or broken (the load error is logged once).
  Template* Find(std::string_view name);
  bool Contains(std::string_view name) const;

  // Builds a template from a document; returns the error text, empty on success.
  // An existing template of that name is kept and the call reports it (add-if-absent).
  std::string Add(std::string name, const nlohmann::json& document, std::string sourceLabel);
  std::string AddFile(std::string name, const std::string& path);
  // A template from a live or prototype object (its current serialised fields), add-if-absent.
  std::string AddFromObject(std::string name, const GameObject& object);
  std::vector<std::string> names() const;
  // True while the template's file is being built (a document naming it then includes itself).
  bool Loading(std::string_view name) const;
  // True when the template's file was found and refused (its error was logged).
  bool Failed(std::string_view name) const;

 private:
  World& world_;
  std::unordered_map<std::string, std::unique_ptr<Template>> templates_;
  std::vector<std::string> failed_;   // names whose file failed, so the error is logged once
  std::vector<std::string> loading_;  // names whose files are being built, outermost first
};

}  // namespace zeph
