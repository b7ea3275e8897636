// Callbacks of the room service. Everything arrives on the main thread at the start of a frame
// (NetService::OnFrameStart), never inside a request.
//
// A plain object registers with NetService::AddCallbackTarget; a component derives NetBehaviour,
// which registers while it is enabled (OnEnable .. OnDisable).
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/net/client/net_types.h"
#include "platform/net/client/value.h"

namespace zeph {

class Player;
class NetService;
class NetView;

class NetCallbacks {
 public:
  NetCallbacks() = default;
  NetCallbacks(const NetCallbacks&) = delete;
  NetCallbacks& operator=(const NetCallbacks&) = delete;
  // Unregisters itself, so a target can never be called after it is gone.
  virtual ~NetCallbacks();

  // ---- connection and matchmaking ----
  // Connected and ready for matchmaking: after connecting, after leaving a room, and when
  // offline mode is switched on.
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}
  virtual void OnJoinRandomFailed(int /*returnCode*/, const std::string& /*message*/) {}
  virtual void OnCreateRoomFailed(int /*returnCode*/, const std::string& /*message*/) {}
  virtual void OnJoinRoomFailed(int /*returnCode*/, const std::string& /*message*/) {}
  // Before OnJoinedRoom, on the client that created the room.
  virtual void OnCreatedRoom() {}
  virtual void OnJoinedRoom() {}
  virtual void OnLeftRoom() {}

  // ---- in the room ----
  virtual void OnPlayerEnteredRoom(Player& /*newPlayer*/) {}
  // The player is no longer in PlayerList; IsInactive() tells whether it may come back.
  virtual void OnPlayerLeftRoom(Player& /*otherPlayer*/) {}
  virtual void OnMasterClientSwitched(Player& /*newMaster*/) {}
  // changed holds only the keys of this change (a removed key has a null value).
  virtual void OnPlayerPropertiesUpdate(Player& /*target*/, const PropertyTable& /*changed*/) {}
  virtual void OnRoomPropertiesUpdate(const PropertyTable& /*changed*/) {}

 private:
  friend class NetService;
  NetService* registeredWith_ = nullptr;
};

// A component that receives the service's callbacks while it is enabled. A subclass that
// overrides OnEnable or OnDisable calls this class's version.
class NetBehaviour : public Component, public NetCallbacks {
 public:
  void OnEnable() override;
  void OnDisable() override;
  // The NetView of this object or its nearest ancestor (cached), or null.
  NetView* netView();

 private:
  Ref<NetView> view_;
};

}  // namespace zeph
