/*
 * Turns call targets, connection states and disconnect causes into fixed text; the stream
 * operators declared beside the enums print these names in log lines. Each function is a plain
 * switch over one enum with no shared state, so they can be called at any time and in any order.
 * The returned views point at string literals, which live as long as the program, so a caller may
 * keep them without copying.
 */
#include "platform/net/client/net_types.h"

namespace zeph {

std::string_view NetTargetName(NetTarget t) {
  switch (t) {
    case NetTarget::All: return "All";
    case NetTarget::Others: return "Others";
    case NetTarget::MasterClient: return "MasterClient";
    case NetTarget::AllBuffered: return "AllBuffered";
    case NetTarget::OthersBuffered: return "OthersBuffered";
    case NetTarget::AllViaServer: return "AllViaServer";
    case NetTarget::AllBufferedViaServer: return "AllBufferedViaServer";
  }
  // Reached only by a value outside the enumerators, such as one cast from an out-of-range
  // integer.
  return "?";
}

std::string_view ClientStateName(ClientState s) {
  switch (s) {
    case ClientState::PeerCreated: return "PeerCreated";
    case ClientState::ConnectingToMaster: return "ConnectingToMaster";
    case ClientState::ConnectedToMaster: return "ConnectedToMaster";
    case ClientState::Joining: return "Joining";
    case ClientState::Joined: return "Joined";
    case ClientState::Leaving: return "Leaving";
    case ClientState::Disconnecting: return "Disconnecting";
    case ClientState::Disconnected: return "Disconnected";
  }
  return "?";
}

std::string_view DisconnectCauseName(DisconnectCause c) {
  switch (c) {
    case DisconnectCause::None: return "None";
    case DisconnectCause::DisconnectByClientLogic: return "DisconnectByClientLogic";
    case DisconnectCause::ExceptionOnConnect: return "ExceptionOnConnect";
    case DisconnectCause::ClientTimeout: return "ClientTimeout";
    case DisconnectCause::ServerTimeout: return "ServerTimeout";
    case DisconnectCause::DisconnectByServerLogic: return "DisconnectByServerLogic";
    case DisconnectCause::InvalidVersion: return "InvalidVersion";
    case DisconnectCause::MaxPlayersReached: return "MaxPlayersReached";
  }
  return "?";
}

}  // namespace zeph
