/*
 * Splits a computer-driven ship between the one client that decides for it and the copies
 * elsewhere. DrivesHere answers which side this client is on, and AnnouncingView gives the view
 * that shots are announced on, or null offline. On the driving side FireAndAnnounce shoots and
 * sends the shot; on the others HearCannonFire checks it and hands it to FireAnnounced. Aim and
 * cloak travel separately in the state stream, where reader and writer must handle the values in
 * the same order.
 */
#include "game/ai/ai_authority.h"

#include <limits>

#include "game/ai/ai_cannon_behavior.h"
#include "game/combat/combat_rules.h"
#include "platform/engine/game_object.h"
#include "platform/engine/component.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"
#include "platform/net/client/stream.h"

namespace zeph {

namespace {
bool Online(const Component& part) {
  const NetService* net = part.world().findCtx<NetService>();
  return net && net->InRoom() && !net->OfflineMode();
}
}  // namespace

bool DrivesHere(const Component& part) {
  const NetView* view = NetView::Get(part);
  if (!view || !Online(part)) return true;
  return view->IsMine();
}

NetView* AnnouncingView(const Component& part) {
  if (!Online(part)) return nullptr;
  return NetView::Get(part);
}

bool FireAndAnnounce(const Component& ship, AICannonBehavior& cannon, int index) {
  const float before = cannon.nextFire;
  cannon.Fire();
  // Fire returns nothing, but a call the interval turns down leaves nextFire as it was, so an
  // unchanged value means there is nothing to announce.
  if (cannon.nextFire == before) return false;
  if (NetView* view = AnnouncingView(ship)) {
    const Quaternion aim = cannon.m_cannonRot ? cannon.m_cannonRot->localRotation() : Quaternion::identity();
    view->RPC("VeskRpcCannonFire", NetTarget::Others, index, aim);
  }
  return true;
}

void FireAnnounced(AICannonBehavior& cannon, Quaternion aim) {
  if (cannon.m_cannonRot) cannon.m_cannonRot->SetLocalRotation(aim);
  // Any normal clock reading is past this value, so Fire's interval check lets the heard shot
  // through.
  cannon.nextFire = std::numeric_limits<float>::lowest();
  cannon.Fire();
}

void HearCannonFire(const Component& ship, std::span<AICannonBehavior* const> turrets, int turret, Quaternion aim,
                    const NetMessageInfo& info) {
  if (turret < 0 || turret >= static_cast<int>(turrets.size()) || !turrets[static_cast<size_t>(turret)]) {
    RefuseInput(ship.world(), "VeskRpcCannonFire on '" + ship.gameObject().name() + "'",
                "no turret " + std::to_string(turret), info.senderActor);
    return;
  }
  if (DrivesHere(ship)) return;
  FireAnnounced(*turrets[static_cast<size_t>(turret)], aim);
}

StreamedCloak SerializeCloak(NetStream& stream, StreamedCloak own) {
  if (stream.IsWriting()) {
    stream.SendNext(own.amount);
    stream.SendNext(own.visible);
    return own;
  }
  StreamedCloak heard = own;
  stream.ReceiveNext(heard.amount);
  stream.ReceiveNext(heard.visible);
  return heard;
}

void SerializeAim(NetStream& stream, std::span<AICannonBehavior* const> cannons) {
  int count = static_cast<int>(cannons.size());
  if (stream.IsWriting()) {
    stream.SendNext(count);
    // A missing turret still takes up one rotation, here and in the reading loop, so later turrets
    // keep their place.
    for (AICannonBehavior* c : cannons)
      stream.SendNext(c && c->m_cannonRot ? c->m_cannonRot->localRotation() : Quaternion::identity());
    return;
  }
  int heard = 0;
  if (!stream.ReceiveNext(heard) || heard != count) return;
  for (AICannonBehavior* c : cannons) {
    Quaternion aim = Quaternion::identity();
    if (stream.ReceiveNext(aim) && c && c->m_cannonRot) c->m_cannonRot->SetLocalRotation(aim);
  }
}

}  // namespace zeph
