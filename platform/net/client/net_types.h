// Small vocabulary of the room service: call targets, connection states, disconnect causes,
// operation error codes and the view-id scheme.
#pragma once

#include <ostream>
#include <string_view>

namespace zeph {

// Delivery target of a remote call.
enum class NetTarget {
  All,                   // every client; the sender runs it at once, before RPC returns
  Others,                // every client but the sender
  MasterClient,          // the master client only (at once when the sender is the master)
  AllBuffered,           // as All, and kept by the room for clients that join later
  OthersBuffered,        // as Others, and kept for later joiners
  AllViaServer,          // every client, the sender included, in the order the server relays
  AllBufferedViaServer,  // as AllViaServer, and kept for later joiners
};
std::string_view NetTargetName(NetTarget t);

// Connection state of the client; the connection-status label shows its name.
enum class ClientState {
  PeerCreated,         // never connected
  ConnectingToMaster,  // ConnectUsingSettings sent
  ConnectedToMaster,   // ready for matchmaking
  Joining,             // join or create sent
  Joined,              // in a room
  Leaving,             // leave sent
  Disconnecting,       // Disconnect sent
  Disconnected,
};
std::string_view ClientStateName(ClientState s);

enum class DisconnectCause {
  None,
  DisconnectByClientLogic,   // Disconnect() or offline mode switched off
  ExceptionOnConnect,        // the server could not be reached, or no transport is configured
  ClientTimeout,             // the client heard nothing from the server
  ServerTimeout,             // the server heard nothing from the client
  DisconnectByServerLogic,   // kicked (rate limits, server shutdown)
  InvalidVersion,            // protocol or game version refused by the handshake
  MaxPlayersReached,         // server full
};
std::string_view DisconnectCauseName(DisconnectCause c);

// The request an OperationFailed event answers.
enum class NetOperation { JoinRandomRoom, CreateRoom, JoinRoom, RejoinRoom };

// Error codes of failed room operations: the Vesk protocol's wire values, passed through.
namespace NetErrorCode {
inline constexpr int NotInRoom = 7;
inline constexpr int AlreadyInRoom = 8;
inline constexpr int NoRandomMatchFound = 9;  // no open, visible room with a free place
inline constexpr int RoomNotFound = 10;
inline constexpr int RoomFull = 11;
inline constexpr int RoomClosed = 12;
inline constexpr int RoomNameTaken = 13;
inline constexpr int RejoinRefused = 18;      // unknown actor, wrong secret, or the window passed
inline constexpr int InvalidArgument = 22;    // e.g. a property of a kind that cannot travel
}  // namespace NetErrorCode

// Names in log lines: Log::Warning("... reason {0}", cause) prints "ClientTimeout".
inline std::ostream& operator<<(std::ostream& o, NetTarget t) { return o << NetTargetName(t); }
inline std::ostream& operator<<(std::ostream& o, ClientState s) { return o << ClientStateName(s); }
inline std::ostream& operator<<(std::ostream& o, DisconnectCause c) { return o << DisconnectCauseName(c); }

// View ids: a player-owned object of actor A gets ids A * kViewsPerActor + 1 .. + 999; room
// objects (owner 0) get 1..999, handed out from the top down by the master client, while views
// placed in scene documents take small fixed ids from the bottom. 0 names no view.
inline constexpr int kViewsPerActor = 1000;

}  // namespace zeph
