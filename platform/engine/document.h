// Documents: the JSON form of templates and scenes.
//
//   { "objects": [ NODE, ... ] }            a scene (several roots)
//   NODE                                    a template (one root)
//   NODE = { "name": "Ship", "tag": "Team1", "layer": "Team1Target" | 8, "active": true,
//            "position": [x,y,z], "rotation": [ex,ey,ez] (Euler degrees) | {"quat":[x,y,z,w]},
//            "scale": [x,y,z],
//            "components": [ { "type": "Rigidbody", "enabled": true, "mass": 2, ... }, ... ],
//            "children": [ NODE, ... ],
//            "template": "Name" }            (optional: a copy of a template, name/pose overridden)
// A component entry whose type is a Transform subclass (RectTransform) replaces the Transform.
// Reference fields hold a document path: "Root/Child" (the object, or its component of the
// field's type); template fields hold a template name; asset fields an asset path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zeph {

class World;
class GameObject;

struct BuiltDocument {
  std::vector<GameObject*> roots;
  std::vector<std::unique_ptr<GameObject>> objects;  // every object, detached
  std::string error;                                 // empty on success
  bool ok() const { return error.empty(); }
};

// Builds detached objects from a document (no hook runs). On any error nothing is kept and
// error lists every problem, one per line: "file: Root/Child: Type.field: message".
BuiltDocument BuildDocument(World& world, const nlohmann::json& document,
                            const std::string& fileLabel, bool prototype);

// Serialises an object and its children (the inspector dump; also how templates are captured).
nlohmann::json DumpObject(const GameObject& object);

// Reads a JSON file; returns an error text, empty on success.
std::string ReadJsonFile(const std::string& path, nlohmann::json& out);

}  // namespace zeph
