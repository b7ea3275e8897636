/*
 * Plays the server for a single client by queuing the events that would answer its requests.
 * Nothing is delivered from inside a request: results wait in events_, in the order of the calls,
 * until Poll hands them over. Creating, joining and random joining all end in the same Join, so
 * none of them fails for a missing or full room.
 */
#include "platform/net/client/offline_transport.h"

namespace zeph {

void OfflineTransport::Connect(const ConnectRequest&) { events_.emplace_back(net_event::ConnectedToMaster{}); }

void OfflineTransport::Disconnect() {
  events_.emplace_back(net_event::Disconnected{DisconnectCause::DisconnectByClientLogic, "offline session ended"});
}

void OfflineTransport::Join(std::string_view name, const RoomOptions& options, const PlayerInit& me,
                            bool created) {
  net_event::JoinedRoom e;
  // Only an empty name falls back to OfflineRoom; "Arena" stays "Arena".
  e.room.name = name.empty() ? kRoomName : std::string(name);
  e.room.maxPlayers = options.maxPlayers;
  e.room.isOpen = options.isOpen;
  e.room.isVisible = options.isVisible;
  e.room.properties = options.customProperties;
  e.localActor = kActor;
  e.masterActor = kActor;
  e.players.push_back(PlayerSnapshot{kActor, me.nickName, me.properties});
  e.created = created;
  events_.emplace_back(std::move(e));
}

void OfflineTransport::JoinRandomRoom(const PlayerInit& me) { Join(kRoomName, {}, me, true); }

void OfflineTransport::CreateRoom(std::string_view name, const RoomOptions& options, const PlayerInit& me) {
  Join(name, options, me, true);
}

// The name need not exist beforehand: the room is made on the spot with default options and
// reported as created.
void OfflineTransport::JoinRoom(std::string_view name, const PlayerInit& me) { Join(name, {}, me, true); }

void OfflineTransport::RejoinRoom(std::string_view, int, std::string_view) {
  events_.emplace_back(net_event::OperationFailed{NetOperation::RejoinRoom, NetErrorCode::RejoinRefused,
                                                  "offline mode keeps no room to rejoin"});
}

void OfflineTransport::LeaveRoom(bool) { events_.emplace_back(net_event::LeftRoom{}); }

void OfflineTransport::UpdatePlayer(const PlayerUpdate& update) {
  if (update.actorNumber == kActor) events_.emplace_back(net_event::PlayerUpdated{update});
}

void OfflineTransport::UpdateRoom(const RoomUpdate& update) {
  events_.emplace_back(net_event::RoomUpdated{update});
}

void OfflineTransport::SendRpc(const RpcMessage& m) {
  // The one client is everyone and the master: only calls for the others go nowhere.
  if (m.delivery == NetDelivery::Others) return;
  // The event outlives this call in the queue, so it takes its own copies of the method name and
  // arguments.
  events_.emplace_back(net_event::Rpc{kActor, m.viewId, std::string(m.method),
                                      std::vector<NetValue>(m.args.begin(), m.args.end()), true});
}

void OfflineTransport::Poll(std::vector<NetEvent>& out) {
  if (events_.empty()) return;
  // Appends after whatever out already holds. The moved-from events must then be cleared, or the
  // next Poll would hand them over again.
  for (auto& e : events_) out.push_back(std::move(e));
  events_.clear();
}

}  // namespace zeph
