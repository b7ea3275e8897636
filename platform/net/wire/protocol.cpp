/*
 * Turns the protocol's enum values into printable names and answers two questions about a delivery
 * target: whether the call is stored for later joiners and whether its sender gets it back. The
 * functions are plain lookups with no shared state. The names are string literals, so callers
 * never free them and may keep the pointers.
 */
#include "platform/net/wire/protocol.h"

namespace zeph::net {

const char* NetTargetName(NetTarget target) {
  switch (target) {
    case NetTarget::All: return "All";
    case NetTarget::Others: return "Others";
    case NetTarget::MasterClient: return "MasterClient";
    case NetTarget::AllBuffered: return "AllBuffered";
    case NetTarget::OthersBuffered: return "OthersBuffered";
    case NetTarget::AllViaServer: return "AllViaServer";
    case NetTarget::AllBufferedViaServer: return "AllBufferedViaServer";
  }
  return "?";
}

bool IsBuffered(NetTarget t) {
  return t == NetTarget::AllBuffered || t == NetTarget::OthersBuffered ||
         t == NetTarget::AllBufferedViaServer;
}

// All and AllBuffered give false although the sender is among their receivers: it has already run
// the call locally, and an echo would run it twice.
bool EchoesToSender(NetTarget t) {
  return t == NetTarget::AllViaServer || t == NetTarget::AllBufferedViaServer;
}

namespace wire {

const char* MessageTypeName(MessageType type) {
  switch (type) {
// #x makes the text from the enumerator, so MessageType::Ping gives "Ping". A new enumerator needs
// an entry here too, or it prints as Unknown.
#define ZEPH_NAME(x) case MessageType::x: return #x;
    ZEPH_NAME(Hello) ZEPH_NAME(Ping) ZEPH_NAME(CreateRoom) ZEPH_NAME(JoinRandomRoom)
    ZEPH_NAME(JoinRoom) ZEPH_NAME(RejoinRoom) ZEPH_NAME(LeaveRoom) ZEPH_NAME(SetPlayerProperties)
    ZEPH_NAME(SetRoomProperties) ZEPH_NAME(SetNickname) ZEPH_NAME(SetRoomState) ZEPH_NAME(Rpc)
    ZEPH_NAME(Instantiate) ZEPH_NAME(Destroy) ZEPH_NAME(Stream) ZEPH_NAME(LoadLevel) ZEPH_NAME(RpcBatch)
    ZEPH_NAME(Welcome) ZEPH_NAME(Refused) ZEPH_NAME(Pong) ZEPH_NAME(Closing) ZEPH_NAME(Redirect)
    ZEPH_NAME(Joined) ZEPH_NAME(JoinFailed) ZEPH_NAME(Left) ZEPH_NAME(PlayerEntered)
    ZEPH_NAME(PlayerLeft) ZEPH_NAME(MasterSwitched) ZEPH_NAME(PlayerPropertiesChanged)
    ZEPH_NAME(RoomPropertiesChanged) ZEPH_NAME(NicknameChanged) ZEPH_NAME(RoomStateChanged)
    ZEPH_NAME(RpcEvent) ZEPH_NAME(Instantiated) ZEPH_NAME(Destroyed) ZEPH_NAME(StreamEvent)
    ZEPH_NAME(LevelChanged) ZEPH_NAME(Error) ZEPH_NAME(RpcBatchEvent) ZEPH_NAME(MethodsNumbered)
#undef ZEPH_NAME
  }
  // Reached by numbers without an enumerator, such as 5 cast to the type.
  return "Unknown";
}

const char* ErrorCodeName(ErrorCode code) {
  switch (code) {
// Same macro name with another body, so the #undef after each switch has to stay.
#define ZEPH_NAME(x) case ErrorCode::x: return #x;
    ZEPH_NAME(Ok) ZEPH_NAME(ProtocolMismatch) ZEPH_NAME(GameVersionMismatch) ZEPH_NAME(ServerFull)
    ZEPH_NAME(Malformed) ZEPH_NAME(Forbidden) ZEPH_NAME(RateLimited) ZEPH_NAME(NotInRoom)
    ZEPH_NAME(AlreadyInRoom) ZEPH_NAME(NoMatchFound) ZEPH_NAME(RoomNotFound) ZEPH_NAME(RoomFull)
    ZEPH_NAME(RoomClosed) ZEPH_NAME(RoomExists) ZEPH_NAME(RoomLimit) ZEPH_NAME(BufferFull)
    ZEPH_NAME(ViewIdInvalid) ZEPH_NAME(ObjectNotFound) ZEPH_NAME(RejoinRefused) ZEPH_NAME(TooLarge)
    ZEPH_NAME(ServerClosing) ZEPH_NAME(Kicked) ZEPH_NAME(InvalidArgument)
    ZEPH_NAME(ReservationInvalid) ZEPH_NAME(HandshakeTimeout) ZEPH_NAME(DirectoryUnavailable)
#undef ZEPH_NAME
  }
  return "Unknown";
}

}  // namespace wire
}  // namespace zeph::net
