/*
 * Turns JSON values into reflected records. LoadRecord picks the concrete type, creates it and has
 * ReadFields fill it. Problems found on the way collect in one LoadContext, and a record is handed
 * out only if that context ends without errors. ListJson supplies the files in a stable order.
 */
#include "platform/engine/resources.h"

#include <algorithm>
#include <filesystem>

namespace zeph::Resources {

std::vector<std::string> ListJson(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // A missing folder sets ec instead of throwing, and the list comes back empty.
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return std::filesystem::path(a).filename().string() < std::filesystem::path(b).filename().string();
  });
  return files;
}

void ReadFields(Reflected& record, const TypeInfo& t, const nlohmann::json& value,
                LoadContext& ctx) {
  ctx.typeName = t.name();
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.key() == "type") continue;
    ctx.fieldName = it.key();
    const FieldInfo* f = t.FindField(it.key());
    if (!f) {
      ctx.Fail("unknown field");
      continue;
    }
    // The loader gets the address that the field's owning type gives for this record, since that
    // type need not be t itself.
    f->load(t.OwnerOfField(it.key())->Self(&record), it.value(), ctx);
  }
  ctx.fieldName.clear();
}

std::unique_ptr<Reflected> LoadRecord(const nlohmann::json& value, const TypeInfo& expected,
                                      const std::string& fileLabel, std::string& error) {
  LoadContext ctx;
  ctx.file = fileLabel;
  if (!value.is_object()) {
    error = fileLabel + ": a record is a JSON object";
    return nullptr;
  }
  // Without a "type" key the expected type is created; a named type must pass IsA(expected).
  const TypeInfo* type = &expected;
  if (value.contains("type")) {
    if (!value["type"].is_string()) {
      error = fileLabel + ": \"type\" must be a type name";
      return nullptr;
    }
    type = TypeRegistry::Get().Find(value["type"].get<std::string>());
    if (!type || !type->IsA(expected)) {
      error = fileLabel + ": \"" + value["type"].get<std::string>() + "\" is not a kind of " +
              expected.name();
      return nullptr;
    }
  }
  if (!type->creatable()) {
    error = fileLabel + ": " + type->name() + " cannot be created";
    return nullptr;
  }
  std::unique_ptr<Reflected> record(type->Create());
  ReadFields(*record, *type, value, ctx);
  // Deferred steps run once all fields are read and can still report errors, so ok() is checked
  // after them.
  for (auto& d : ctx.deferred) d(ctx);
  if (!ctx.ok()) {
    error.clear();
    // Two errors "a" and "b" are joined as "a; b".
    for (auto& e : ctx.errors) error += (error.empty() ? "" : "; ") + e;
    return nullptr;
  }
  return record;
}

}  // namespace zeph::Resources
