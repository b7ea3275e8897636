/*
 * Works out where a ship's skill sits and whom it acts against. MountOn hangs the skill on an
 * anchor, after which Ship finds its ship as the root above it. The opposing team follows from the
 * skill's own tag, and IsOpposingShip combines both answers, so tag and mounting must be in place
 * before it is asked.
 */
#include "game/combat/skills/attachable_skill.h"

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"

namespace zeph {

void AttachableSkill::MountOn(Transform* fallback, const Transform& ship) {
  if (!attach) return;
  Transform* anchor = attachTo ? &attachTo->transform() : fallback;
  if (!anchor)
    for (Transform* child : ship.children())
      if (child->gameObject().CompareTag("ScannerAnchor")) anchor = child;
  if (!anchor) return;
  transform().SetParent(anchor, false);
  transform().SetPositionAndRotation(anchor->position(), anchor->rotation());
}

std::string AttachableSkill::OpposingTeamTag() const {
  if (gameObject().CompareTag("Team1AntiAir")) return "Team2";
  if (gameObject().CompareTag("Team2AntiAir")) return "Team1";
  return {};
}

std::string AttachableSkill::OpposingTargetLayer() const {
  const std::string team = OpposingTeamTag();
  return team.empty() ? std::string() : team + "Target";
}

// A result always comes back: with ownerId 0, no net service or an unknown id, an unmounted skill
// gets its own object.
GameObject& AttachableSkill::Ship() const {
  GameObject& root = transform().root().gameObject();
  if (&root != &gameObject() || ownerId == 0) return root;
  // A skill left unmounted names its ship by the owner's view id.
  if (NetService* net = world().findCtx<NetService>())
    if (NetView* view = net->FindView(static_cast<int>(ownerId))) return view->gameObject();
  return root;
}

bool AttachableSkill::IsOpposingShip(const GameObject& other) const {
  const std::string team = OpposingTeamTag();
  // A skill with neither team tag opposes nobody.
  if (team.empty()) return false;
  GameObject& root = const_cast<GameObject&>(other).transform().root().gameObject();
  // The own ship is ruled out before tags are compared, so they cannot make it a target.
  if (&root == &Ship()) return false;
  return other.CompareTag(team) || root.CompareTag(team);
}

}  // namespace zeph
