// Catalog records from the asset folder: Resources::LoadAll<T>("HeroesDB") reads
// <asset root>/HeroesDB/*.json in file-name order; each file is one record whose "type" key
// names a reflected type deriving from T (the key may be omitted when T itself is meant).
// A file that fails to read is skipped with a warning naming the file and the field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/reflection.h"
#include "platform/core/log.h"
#include "platform/engine/document.h"
#include "platform/engine/world.h"

namespace zeph {

namespace Resources {

// Loads one record of the given root type from a JSON value; null with error set on failure.
std::unique_ptr<Reflected> LoadRecord(const nlohmann::json& value, const TypeInfo& expected,
                                      const std::string& fileLabel, std::string& error);
// Files of the folder in file-name order (full paths).
std::vector<std::string> ListJson(const std::string& folder);
// Applies the fields of value onto an existing record of type t.
void ReadFields(Reflected& record, const TypeInfo& t, const nlohmann::json& value,
                LoadContext& ctx);

template <class T>
std::vector<std::unique_ptr<T>> LoadAll(const std::string& folder, World* world = nullptr);

}  // namespace Resources

}  // namespace zeph

namespace zeph::Resources {

template <class T>
std::vector<std::unique_ptr<T>> LoadAll(const std::string& folder, World* world) {
  std::vector<std::unique_ptr<T>> out;
  World* w = world ? world : World::Current();
  const TypeInfo* expected = TypeRegistry::Get().Find(typeid(T));
  if (!w || !expected) return out;
  for (const std::string& file : ListJson(w->assetRoot() + "/" + folder)) {
    std::string error;
    nlohmann::json doc;
    error = ReadJsonFile(file, doc);
    std::unique_ptr<Reflected> record;
    if (error.empty()) record = LoadRecord(doc, *expected, file, error);
    if (!record) {
      Log::Warning("Skipping record {0}", error);
      continue;
    }
    if (T* typed = dynamic_cast<T*>(record.get())) {
      record.release();
      out.emplace_back(typed);
    }
  }
  return out;
}

}  // namespace zeph::Resources
