// What the game manager's enemy count asks of an enemy ship's AI: whether it is a bomber and
// whether it is an interceptor (both may hold). The carriers' spawners limit their launches by
// the counts.
#pragma once

namespace zeph {

class EnemyRoleHooks {
 public:
  virtual ~EnemyRoleHooks() = default;
  virtual bool isBomber() const = 0;
  virtual bool isInterceptor() const = 0;
};

}  // namespace zeph
