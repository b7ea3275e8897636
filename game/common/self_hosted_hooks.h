// What the game manager's self-hosted menu asks of the self-hosted play part on its own object
// (game/net implements it): the signalling channel, the server list, hosting and joining.
#pragma once

#include <string>

namespace zeph {

class SelfHostedHooks {
 public:
  virtual ~SelfHostedHooks() = default;
  virtual bool HasChannel() const = 0;  // a channel exists (connecting or open)
  virtual void ConnectWS() = 0;
  // Reads the server list from the master server and fills the menu's list with one entry each.
  virtual void FillServerList() = 0;
  // Hosts a game of that name: public address, room server, registration, channel, updates.
  virtual void Host(const std::string& gameName) = 0;
  // Joins the listed game at `serverip` ("ip:port") through the signalling channel's bursts.
  virtual void Join(const std::string& serverip) = 0;
  // Ends what Host or Join started (the registration is removed, the room server stopped, the
  // room connection closed); nothing when nothing runs.
  virtual void Leave() = 0;
  // The room connection went by accident: connects again to the same room server (a joiner from
  // the same local port, whose path through its router the bursts opened) and rejoins the room.
  // False when there is no self-hosted room to go back to. A failure later arrives as the
  // service's disconnection or refused join, as for the hosted service.
  virtual bool Rejoin() = 0;
};

}  // namespace zeph
