// OfflineTransport: the room service served inside this process for one client — connected at
// once, a room of one whose only player (actor 1) is master client. Calls for others go nowhere;
// via-server calls and property changes come straight back.
#pragma once

#include <vector>

#include "platform/net/client/transport.h"

namespace zeph {

class OfflineTransport final : public NetTransport {
 public:
  static constexpr int kActor = 1;
  static constexpr const char* kRoomName = "OfflineRoom";

  std::string_view name() const override { return "offline"; }
  bool immediate() const override { return true; }

  void Connect(const ConnectRequest& request) override;
  void Disconnect() override;
  void JoinRandomRoom(const PlayerInit& me) override;
  void CreateRoom(std::string_view name, const RoomOptions& options, const PlayerInit& me) override;
  void JoinRoom(std::string_view name, const PlayerInit& me) override;
  // Nothing outlives the offline room: always refused.
  void RejoinRoom(std::string_view name, int actorNumber, std::string_view secret) override;
  void LeaveRoom(bool becomeInactive) override;
  void UpdatePlayer(const PlayerUpdate& update) override;
  void UpdateRoom(const RoomUpdate& update) override;
  void LoadLevel(const NetValue&) override {}
  void SendRpc(const RpcMessage& message) override;
  void SendInstantiate(const InstantiateData&) override {}
  void SendDestroy(int) override {}
  void SendStream(const StreamMessage&) override {}
  void Poll(std::vector<NetEvent>& out) override;

 private:
  void Join(std::string_view name, const RoomOptions& options, const PlayerInit& me, bool created);
  std::vector<NetEvent> events_;
};

}  // namespace zeph
