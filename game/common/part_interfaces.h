// Interfaces a component implements so other parts of the same object (or of its hierarchy) can
// reach it: found with GameObject::GetComponent<I>() / GetComponentInChildren<I>(), absent parts
// simply skipped. The ship's own parts are in ship_hooks.h.
#pragma once

namespace zeph {

class ImmediateGui;

// Anything that belongs to a team: a base's power plant, a tower, a turret.
class TeamMember {
 public:
  virtual ~TeamMember() = default;
  virtual int Team() const = 0;
};

// The kill feed's column of notices, on the heads-up display's object or below it: the display
// draws it in its immediate drawing pass. Its lines arrive as KillFeedLine news.
class KillFeedView {
 public:
  virtual ~KillFeedView() = default;
  virtual void Display(ImmediateGui& gui) = 0;
};

// What the game manager's enemy count asks of an enemy ship's AI: whether it is a bomber and
// whether it is an interceptor (both may hold). The carriers' spawners limit their launches by
// the counts.
class EnemyRoleHooks {
 public:
  virtual ~EnemyRoleHooks() = default;
  virtual bool IsBomber() const = 0;
  virtual bool IsInterceptor() const = 0;
};

}  // namespace zeph
