/*
 * Starts and ends callback registration with NetService, and looks up a component's NetView on
 * demand.
 */
#include "platform/net/client/callbacks.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"

namespace zeph {

NetCallbacks::~NetCallbacks() {
  if (registeredWith_) registeredWith_->RemoveCallbackTarget(this);
}

void NetBehaviour::OnEnable() { world().ctx<NetService>().AddCallbackTarget(this); }

void NetBehaviour::OnDisable() {
  if (NetService* s = world().findCtx<NetService>()) s->RemoveCallbackTarget(this);
}

NetView* NetBehaviour::netView() {
  // A miss is not cached, so the lookup runs again on the next call.
  if (!view_) view_ = NetView::Get(gameObject());
  return view_.get();
}

}  // namespace zeph
