// One well-formed instance of every client and server message, with values of every kind:
// seeds for the fuzzers and the base the malformed-message tests cut up.
#pragma once

#include <vector>

#include "platform/net/wire/messages.h"

namespace zeph::vesk::test {

// Builds fixed lists of protocol messages in memory, one function for each direction. Both return
// by value and share no state, so a caller may alter or cut up its own copy freely. Names and
// numbers recur across entries, such as Room 4321, actor 2 and view 2001, but the order is not a
// playable session. Nothing here compares the lists with the protocol, so a new message type has
// to be added by hand.
inline std::vector<net::wire::ClientMessage> SampleClientMessages() {
  namespace w = net::wire;
  using net::Value;
  // The empty string array matters because its element type cannot be told from any element; it
  // has to survive encoding on its own.
  const net::Properties props = {{"pNr", Value(3)},          {"PlayerTeam", Value(2)},
                                 {"IsPlayerReady", Value(true)}, {"PlayerModel", Value("Falcon")},
                                 {"speed", Value(1.5f)},     {"slots", Value(std::vector<int>{1, 2})},
                                 {"none", Value(std::vector<std::string>{})}};
  // Covers the composite values too, and ends with an empty array and a Value holding nothing.
  const net::Args args = {Value(7), Value(2.5f), Value("WeaponL"), Value(Vector3(1, 2, 3)),
                          Value(Quaternion(0, 0, 0, 1)), Value(std::vector<bool>{true, false}),
                          Value(std::vector<float>{}), Value()};
  // Some types vary their shape: one Rpc targets view 2001 with arguments, the other view 0 with
  // none. In the RpcBatch the first entry gives a method number and a name, the second leaves the
  // name empty. The property "gone" carries an empty Value.
  return {
      w::Hello{w::kProtocolVersion, "1014", "pilot"},
      w::Ping{123456},
      w::CreateRoom{"Room 4321", 6, {true, true, 5000, 1000, {{"map", Value("Planet")}}}, props, ""},
      w::JoinRandomRoom{0, props},
      w::JoinRoom{"Room 4321", {}, "0123456789abcdef"},
      w::RejoinRoom{"Room 4321", 2, "00112233aabbccdd", ""},
      w::LeaveRoom{true},
      w::SetPlayerProperties{2, {{"pNr", Value(1)}, {"gone", Value()}}},
      w::SetRoomProperties{{{"lives1", Value(5)}}},
      w::SetNickname{"ace"},
      w::SetRoomState{false, true},
      w::Rpc{2001, "VeskRpcFire", net::NetTarget::AllBuffered, args},
      w::Rpc{0, "VeskRpcStartGame", net::NetTarget::AllViaServer, {}},
      w::RpcBatch{{{2001, {0, "VeskRpcFire"}, net::NetTarget::All, args}, {2001, {0, {}}, net::NetTarget::Others, {}}}},
      w::Instantiate{"Ship", Vector3(0, 10, 0), Quaternion(0, 0.7071f, 0, 0.7071f), {2001, 2002}, false, 0,
                     {Value(1)}},
      w::Destroy{2001},
      w::Stream{{{2001, {Value(Vector3(1, 2, 3)), Value(Quaternion(0, 0, 0, 1)), Value(3)}}, {2002, {Value(1.0f)}}}},
      w::LoadLevel{Value(1)},
  };
}

inline std::vector<net::wire::ServerMessage> SampleServerMessages() {
  namespace w = net::wire;
  using net::Value;
  // Filled field by field because it has many members; it then goes into the list like the others.
  w::Joined joined;
  joined.roomName = "Room 4321";
  joined.actorNumber = 2;
  joined.masterActorNumber = 1;
  joined.maxPlayers = 6;
  joined.roomProperties = {{"lives1", Value(5)}};
  // Actor 2 is the one named by actorNumber above, and its empty property set contrasts with actor
  // 1's single entry.
  joined.actors = {{1, "a", {{"pNr", Value(0)}}, false}, {2, "b", {}, true}};
  joined.level = Value("MainScene");
  joined.rejoinSecret = "00112233aabbccdd";
  joined.bufferedCount = 3;
  joined.playerTtlMs = 10000;
  joined.emptyRoomTtlMs = 5000;
  joined.methods = {"VeskRpcFire", "VeskRpcDeath"};
  // Empty parts are included on purpose of coverage: Left has no fields set, Instantiated ends
  // with an empty list, and the RpcBatchEvent entry has a number without a name.
  return {
      w::Welcome{w::kProtocolVersion, "vesk-1", 65536, 200, 240, 60},
      w::Refused{w::ErrorCode::GameVersionMismatch, "game version \"1013\" is not served here"},
      w::Pong{1, 2},
      w::Closing{w::ErrorCode::ServerClosing, "server shutting down"},
      w::Redirect{"127.0.0.1", 5056, "0123456789abcdef", "Room 4321", w::RedirectAction::Join},
      joined,
      w::JoinFailed{w::MessageType::JoinRandomRoom, w::ErrorCode::NoMatchFound, "No match found"},
      w::Left{},
      w::PlayerEntered{{3, "c", {{"pNr", Value(2)}}, false}, false},
      w::PlayerLeft{3, true},
      w::MasterSwitched{2},
      w::PlayerPropertiesChanged{2, {{"pNr", Value(1)}, {"gone", Value()}}, 2},
      w::RoomPropertiesChanged{{{"lives1", Value(4)}}, 1},
      w::NicknameChanged{2, "ace"},
      w::RoomStateChanged{false, true, 1},
      w::RpcEvent{2, 2001, "VeskRpcFire", net::NetTarget::All, {Value(7), Value(Vector3(1, 2, 3))}},
      w::RpcBatchEvent{2, false, {{2001, {0, {}}, net::NetTarget::All, {Value(7)}}}},
      w::MethodsNumbered{0, {"VeskRpcFire"}},
      w::Instantiated{2, 2, "Ship", Vector3(0, 10, 0), Quaternion(0, 0, 0, 1), {2001}, 0, {}},
      w::Destroyed{2001, w::DestroyCause::OwnerLeft, 0},
      w::StreamEvent{2, {{2001, {Value(Vector3(1, 2, 3))}}}},
      w::LevelChanged{Value(1), 1},
      w::Error{w::ErrorCode::Forbidden, "only the master client sets the level", w::MessageType::LoadLevel},
  };
}

}  // namespace zeph::vesk::test
