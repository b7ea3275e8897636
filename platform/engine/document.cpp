/*
 * Turns JSON documents into detached object trees and turns live objects back into JSON. A build
 * is one depth-first pass that creates objects, fills their components and records each path;
 * problems collect in one shared context so the pass can go on and report several at once.
 * References wait in a deferred list until the pass is over, because a path may name an object
 * that comes later in the document. Dumping walks the tree in the same shape and writes references
 * as paths that start at the dumped object.
 */
#include "platform/engine/document.h"

#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/log.h"
#include "platform/engine/reflect.h"
#include "platform/engine/templates.h"
#include "platform/engine/world.h"

namespace zeph {

// Serves one document only: Build moves the result out, while the path table and error list are
// never reset. out_.objects owns the objects; roots, paths_ and the parent links are plain
// pointers into it.
class DocumentBuilder {
 public:
  DocumentBuilder(World& world, const std::string& file, bool prototype)
      : world_(world), prototype_(prototype) {
    ctx_.file = file;
    // The lambda captures this, so the builder must stay where it is while references resolve. One
    // leading slash is dropped: "/Ship/Gun" and "Ship/Gun" find the same object.
    ctx_.findByPath = [this](std::string_view path) -> GameObject* {
      std::string p(path);
      if (!p.empty() && p.front() == '/') p.erase(0, 1);
      auto it = paths_.find(p);
      return it == paths_.end() ? nullptr : it->second;
    };
  }

  BuiltDocument Build(const nlohmann::json& doc) {
    if (doc.is_object() && doc.contains("objects")) {
      const auto& objs = doc["objects"];
      if (!objs.is_array()) {
        ctx_.Fail("\"objects\" must be a list of objects");
      } else {
        for (const auto& node : objs)
          if (GameObject* g = BuildNode(node, nullptr, "")) out_.roots.push_back(g);
      }
    } else if (doc.is_object()) {
      if (GameObject* g = BuildNode(doc, nullptr, "")) out_.roots.push_back(g);
    } else {
      ctx_.Fail("a document is a JSON object");
    }
    // References resolve once every object exists.
    ctx_.objectPath.clear();
    // The size is read again each round, so loaders that defer further work are served too. The
    // object path was cleared first, otherwise a failure here would carry the path of the last
    // node built.
    for (size_t i = 0; i < ctx_.deferred.size(); ++i) ctx_.deferred[i](ctx_);
    if (!ctx_.ok()) {
      std::string all;
      for (auto& e : ctx_.errors) all += (all.empty() ? "" : "\n") + e;
      out_.error = all;
      out_.roots.clear();
      out_.objects.clear();  // nothing woke up, so nothing runs on the way out
    }
    // out_ is a member, so a plain return would try to copy it, and its list of unique_ptr cannot
    // be copied.
    return std::move(out_);
  }

 private:
  // Each part starts from the transform's current value, so a template copy keeps whatever the
  // node leaves out. The type and field names are set only to label errors, such as
  // Transform.position, and are cleared again at the end.
  bool ReadPose(const nlohmann::json& node, Transform& t) {
    LoadContext& c = ctx_;
    c.typeName = "Transform";
    if (node.contains("position")) {
      c.fieldName = "position";
      Vector3 p = t.localPosition_;
      FieldCodec<Vector3>::Load(p, node["position"], c);
      t.localPosition_ = p;
    }
    if (node.contains("rotation")) {
      c.fieldName = "rotation";
      Quaternion q = t.localRotation_;
      FieldCodec<Quaternion>::Load(q, node["rotation"], c);
      t.localRotation_ = q;
    }
    if (node.contains("scale")) {
      c.fieldName = "scale";
      Vector3 s = t.localScale_;
      FieldCodec<Vector3>::Load(s, node["scale"], c);
      t.localScale_ = s;
    }
    c.typeName.clear();
    c.fieldName.clear();
    // The local fields were written directly, so the transform has to be told that its pose
    // changed.
    t.Invalidate();
    return true;
  }

  // Errors in single fields do not end the loop over the entry, so one pass reports all of them.
  // Only an entry without a usable type, or one whose component cannot be created, is given up as
  // a whole.
  void ReadComponent(GameObject& go, const nlohmann::json& entry) {
    ctx_.typeName.clear();
    ctx_.fieldName.clear();
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
      ctx_.Fail("a component entry needs a \"type\" name");
      return;
    }
    const std::string typeName = entry["type"].get<std::string>();
    const TypeInfo* type = TypeRegistry::Get().Find(typeName);
    if (!type || !type->isComponent()) {
      ctx_.Fail("unknown component type \"" + typeName + "\"");
      return;
    }
    static const TypeInfo* transformType = TypeRegistry::Get().Find(typeid(Transform));
    Component* comp = nullptr;
    if (type == transformType) {
      // The object already has its transform, so a plain Transform entry only loads fields into
      // it.
      comp = &go.transform();
    } else if (type->IsA(*transformType)) {
      auto* t = dynamic_cast<Transform*>(type->Create());
      if (!t) return ctx_.Fail("cannot create \"" + typeName + "\"");
      comp = go.ReplaceTransform(std::unique_ptr<Transform>(t), *type);
    } else {
      comp = go.AddComponent(*type);
      if (!comp) return ctx_.Fail("cannot create \"" + typeName + "\"");
    }
    ctx_.typeName = typeName;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      const std::string& key = it.key();
      if (key == "type") continue;
      ctx_.fieldName = key;
      if (key == "enabled") {
        if (!it.value().is_boolean()) {
          ctx_.Fail("expected true or false");
          continue;
        }
        // Written directly and not through SetEnabled, because the object is still detached and no
        // hook may run during a build.
        comp->enabled_ = it.value().get<bool>();
        continue;
      }
      const FieldInfo* f = type->FindField(key);
      if (!f) {
        ctx_.Fail("unknown field");
        continue;
      }
      // The field may be inherited. Its loader expects a pointer to the class that declares it, so
      // the component is converted to that owner first.
      const TypeInfo* owner = type->OwnerOfField(key);
      f->load(owner->Self(comp), it.value(), ctx_);
    }
    ctx_.typeName.clear();
    ctx_.fieldName.clear();
  }

  // Returns null when the node itself cannot be used, and then its children are not visited
  // either. Milder errors are recorded and the node is still built, to find more problems in the
  // subtree.
  GameObject* BuildNode(const nlohmann::json& node, Transform* parent, const std::string& parentPath) {
    if (!node.is_object()) {
      ctx_.objectPath = parentPath;
      ctx_.Fail("an object node is a JSON object");
      return nullptr;
    }
    std::string name = "GameObject";
    if (node.contains("name")) {
      if (!node["name"].is_string()) {
        ctx_.objectPath = parentPath;
        ctx_.Fail("\"name\" must be a string");
      } else {
        name = node["name"].get<std::string>();
      }
    }
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    ctx_.objectPath = path;

    GameObject* go = nullptr;
    if (node.contains("template")) {
      const auto& tv = node["template"];
      // A template still being loaded was reached again from its own nodes, directly or through
      // another template. Testing this before Find stops the recursion with a clear message.
      if (tv.is_string() && world_.templates().Loading(tv.get<std::string>())) {
        ctx_.Fail("template " + tv.dump() + " includes itself");
        return nullptr;
      }
      Template* t = tv.is_string() ? world_.templates().Find(tv.get<std::string>()) : nullptr;
      if (!t) {
        if (tv.is_string() && world_.templates().Failed(tv.get<std::string>()))
          ctx_.Fail("template " + tv.dump() + " did not load (its error is logged before)");
        else
          ctx_.Fail("unknown template " + tv.dump());
        return nullptr;
      }
      // CloneDetached appends the copy to the shared list. With 3 objects already present, first
      // is 3 and the loop below marks only entries from 3 on.
      size_t first = out_.objects.size();
      go = world_.CloneDetached(t->root(), out_.objects);
      for (size_t i = first; i < out_.objects.size(); ++i) out_.objects[i]->prototype_ = prototype_;
      // Renaming comes before RegisterPaths so that the paths use the new name. Without a "name"
      // key the copy keeps the template's own name and not the default "GameObject".
      if (node.contains("name")) go->name_ = name;
      RegisterPaths(*go, parentPath);
    } else {
      out_.objects.push_back(world_.NewDetached(name, prototype_));
      // The vector holds pointers, so go stays valid when later nodes make the vector grow.
      go = out_.objects.back().get();
      paths_.emplace(path, go);
    }

    if (node.contains("tag")) {
      if (node["tag"].is_string())
        go->tag_ = node["tag"].get<std::string>();
      else
        ctx_.Fail("\"tag\" must be a string");
    }
    if (node.contains("layer")) {
      const auto& l = node["layer"];
      if (l.is_string()) {
        int i = world_.layers().NameToLayer(l.get<std::string>());
        if (i < 0)
          ctx_.Fail("unknown layer \"" + l.get<std::string>() + "\"");
        else
          go->layer_ = i;
      } else if (l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() < 32) {
        go->layer_ = l.get<int>();
      } else {
        ctx_.Fail("\"layer\" must be a layer name or 0..31");
      }
    }
    if (node.contains("active")) {
      if (node["active"].is_boolean())
        go->activeSelf_ = node["active"].get<bool>();
      else
        ctx_.Fail("\"active\" must be true or false");
    }
    if (node.contains("components")) {
      const auto& comps = node["components"];
      if (!comps.is_array()) {
        ctx_.Fail("\"components\" must be a list");
      } else {
        for (const auto& c : comps) {
          ctx_.objectPath = path;
          ReadComponent(*go, c);
        }
      }
    }
    ctx_.objectPath = path;
    // Read after the components, because a Transform subclass entry may have replaced the
    // transform; an earlier pose would have gone to the old one.
    ReadPose(node, go->transform());
    for (auto it = node.begin(); it != node.end(); ++it) {
      static const char* known[] = {"name", "tag", "layer", "active", "position", "rotation",
                                    "scale", "components", "children", "template"};
      bool ok = false;
      for (const char* k : known) ok = ok || it.key() == k;
      if (!ok) ctx_.Fail("unknown key \"" + it.key() + "\"");
    }
    // Linked only now for the same reason: the parent's list must receive the final transform. The
    // local pose stays as written in the document.
    if (parent) {
      go->transform_->parent_ = parent;
      parent->children_.push_back(go->transform_);
      go->transform_->Invalidate();
    }
    if (node.contains("children")) {
      const auto& kids = node["children"];
      if (!kids.is_array()) {
        ctx_.Fail("\"children\" must be a list");
      } else {
        // The returned pointers are not needed, since each child adds itself to this transform.
        for (const auto& k : kids) BuildNode(k, go->transform_, path);
      }
    }
    return go;
  }

  // Records a whole cloned subtree, which never passes through BuildNode, so that references can
  // reach objects inside a template copy.
  void RegisterPaths(GameObject& go, const std::string& parentPath) {
    const std::string path = parentPath.empty() ? go.name() : parentPath + "/" + go.name();
    paths_.emplace(path, &go);
    for (Transform* c : go.transform().children()) RegisterPaths(c->gameObject(), path);
  }

  World& world_;
  bool prototype_;
  LoadContext ctx_;
  BuiltDocument out_;
  std::map<std::string, GameObject*> paths_;  // first object wins on duplicate names
};

BuiltDocument BuildDocument(World& world, const nlohmann::json& document,
                            const std::string& fileLabel, bool prototype) {
  // Held for the whole build, deferred references included.
  World::Scope scope(world);
  DocumentBuilder b(world, fileLabel, prototype);
  return b.Build(document);
}

namespace {
// Collects names upwards and joins them in reverse: for Barrel under Gun under the root Ship, the
// parts Barrel, Gun, Ship give "Ship/Gun/Barrel". A target outside the root's tree gives an empty
// string.
std::string RelativePath(const GameObject& root, const GameObject* target) {
  std::vector<const std::string*> parts;
  for (const Transform* t = &target->transform(); t; t = t->parent()) {
    parts.push_back(&t->gameObject().name());
    if (&t->gameObject() == &root) {
      std::string p;
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) p += (p.empty() ? "" : "/") + **it;
      return p;
    }
  }
  return "";
}

nlohmann::json DumpNode(const GameObject& go, const SaveContext& ctx) {
  nlohmann::json n;
  n["name"] = go.name();
  if (go.tag() != "Untagged") n["tag"] = go.tag();
  const std::string& layerName = go.world().layers().LayerToName(go.layer());
  // Layer 0 is left out. A layer without a name is written as its number, a form BuildNode also
  // accepts.
  if (go.layer() != 0) n["layer"] = layerName.empty() ? nlohmann::json(go.layer()) : nlohmann::json(layerName);
  if (!go.activeSelf()) n["active"] = false;
  const Transform& t = go.transform();
  n["position"] = FieldCodec<Vector3>::Save(t.localPosition(), ctx);
  n["rotation"] = FieldCodec<Quaternion>::Save(t.localRotation(), ctx);
  n["scale"] = FieldCodec<Vector3>::Save(t.localScale(), ctx);
  nlohmann::json comps = nlohmann::json::array();
  for (const auto& c : go.components()) {
    if (c->destroyRequested()) continue;
    const TypeInfo& type = c->typeInfo();
    // A plain Transform is already covered by the pose keys. A subclass still gets an entry, or
    // rebuilding would lose its type.
    if (c.get() == &t && type.ownFields().empty() && type.cppType() == typeid(Transform)) continue;
    nlohmann::json e;
    e["type"] = type.name();
    if (!c->enabled()) e["enabled"] = false;
    type.ForEachField([&](const TypeInfo& owner, const FieldInfo& f) {
      e[f.name] = f.save(owner.Self(c.get()), ctx);
    });
    comps.push_back(std::move(e));
  }
  if (!comps.empty()) n["components"] = std::move(comps);
  nlohmann::json kids = nlohmann::json::array();
  for (const Transform* child : t.children())
    if (!child->gameObject().destroyRequested()) kids.push_back(DumpNode(child->gameObject(), ctx));
  if (!kids.empty()) n["children"] = std::move(kids);
  return n;
}
}  // namespace

nlohmann::json DumpObject(const GameObject& object) {
  SaveContext ctx;
  ctx.pathOf = [&object](const GameObject* target) { return RelativePath(object, target); };
  return DumpNode(object, ctx);
}

std::string ReadJsonFile(const std::string& path, nlohmann::json& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot open file";
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    // Assigned only after a successful parse, so out keeps its old value on failure.
    out = nlohmann::json::parse(ss.str());
  } catch (const nlohmann::json::parse_error& e) {
    return path + ": " + e.what();
  }
  return "";
}

}  // namespace zeph
