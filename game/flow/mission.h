// Mission catalog records, one JSON file each under assets/MissionsDB. A mission index is a
// position in LevelManager::missions(), sorted by missionID. Read-only once published.
#pragma once

#include <string>

#include "platform/engine/reflect.h"

namespace zeph {

class Mission : public Reflected {
 public:
  std::string name = "New Mission";
  int missionID = 0;        // sort key of the catalog
  TemplateRef level;        // the level object: enemies, spawners, objectives
  AssetRef enemyPhoto;      // briefing picture
  std::string missionDetails;  // briefing text
};

}  // namespace zeph
