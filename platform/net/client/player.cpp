/*
 * Reads player and room state from local fields and passes changes on to NetService, which does
 * the sending. The setters here write no field themselves, so IsOpen, for example, keeps its old
 * value unless the service changes it.
 */
#include "platform/net/client/player.h"

#include "platform/core/log.h"
#include "platform/net/client/net_service.h"

namespace zeph {

Player::Player(NetService& service, int actorNumber, std::string nickName, bool isLocal)
    : service_(&service), actor_(actorNumber), nick_(std::move(nickName)), local_(isLocal) {}

bool Player::IsMasterClient() const {
  // InRoom is tested first because the current room is dereferenced right after.
  return service_->InRoom() && service_->CurrentRoom()->MasterClientId() == actor_;
}

bool Player::SetCustomProperties(const PropertyTable& changes) {
  return service_->SendPlayerProperties(*this, changes);
}

int Player::GetPlayerNumber() const {
  const int* n = props_.Get<int>(kPlayerNumberKey);
  return n ? *n : -1;
}

bool Player::SetPlayerNumber(int number) {
  PropertyTable t;
  t.Set(std::string(kPlayerNumberKey), number);
  return SetCustomProperties(t);
}

bool Room::SetCustomProperties(const PropertyTable& changes) {
  RoomUpdate u;
  u.properties = changes;
  return service_->SendRoomUpdate(u);
}

void Room::SetIsOpen(bool open) {
  RoomUpdate u;
  u.isOpen = open;
  // Carries the unchanged flag along: closing a visible room sends isOpen false and isVisible
  // true.
  u.isVisible = visible_;
  service_->SendRoomUpdate(u);
}

void Room::SetIsVisible(bool visible) {
  RoomUpdate u;
  u.isOpen = open_;
  u.isVisible = visible;
  service_->SendRoomUpdate(u);
}

Player* Room::GetPlayer(int actorNumber) const {
  for (const auto& p : players_)
    if (p->ActorNumber() == actorNumber) return p.get();
  return nullptr;
}

}  // namespace zeph
