/*
 * Writes the enabled pose parts on the owner and turns each pose read on another copy into a
 * glide. OnNetSerializeView sets the glide's start, target and duration, and Update advances the
 * elapsed time and moves the object between them. Scale does not glide: it is applied as soon as
 * it is read.
 */
#include "platform/net/client/transform_sync.h"

#include <algorithm>

#include "platform/engine/reflect.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/client/net_view.h"

namespace zeph {

ZEPH_REFLECT(NetTransformSync, Component, syncPosition, syncRotation, syncScale, teleportDistance)

NetView* NetTransformSync::view() {
  if (!view_) view_ = NetView::Get(gameObject());
  return view_.get();
}

void NetTransformSync::OnNetSerializeView(NetStream& stream, const NetMessageInfo&) {
  Transform& t = transform();
  if (stream.IsWriting()) {
    if (syncPosition) stream.SendNext(t.position());
    if (syncRotation) stream.SendNext(t.rotation());
    if (syncScale) stream.SendNext(t.localScale());
    return;
  }
  // Starting from the current pose means a part that is switched off, or that the stream does not
  // deliver, keeps its present value.
  Vector3 position = t.position();
  Quaternion rotation = t.rotation();
  Vector3 scale = t.localScale();
  if (syncPosition) stream.ReceiveNext(position);
  if (syncRotation) stream.ReceiveNext(rotation);
  if (syncScale) stream.ReceiveNext(scale);
  if (syncScale) t.SetLocalScale(scale);

  fromPosition_ = t.position();
  fromRotation_ = t.rotation();
  toPosition_ = position;
  toRotation_ = rotation;
  elapsed_ = 0;
  const int rate = world().ctx<NetService>().SerializationRate();
  duration_ = rate > 0 ? 1.0f / static_cast<float>(rate) : 0.0f;
  if (!received_ || Vector3::Distance(fromPosition_, toPosition_) > teleportDistance) {
    // First pose, or a jump (respawn, teleport): no glide across the map.
    t.SetPositionAndRotation(toPosition_, toRotation_);
    fromPosition_ = toPosition_;
    fromRotation_ = toRotation_;
  }
  received_ = true;
}

void NetTransformSync::Update() {
  if (!received_) return;
  NetView* v = view();
  if (!v || v->IsMine()) return;
  elapsed_ += world().time().unscaledDeltaTime;
  // At 10 sends per second duration_ is 0.1, so 0.05 s after a pose k is 0.5. The cap at 1 holds
  // the copy at its target when the next pose is late.
  const float k = duration_ > 0 ? std::min(1.0f, elapsed_ / duration_) : 1.0f;
  transform().SetPositionAndRotation(Vector3::Lerp(fromPosition_, toPosition_, k),
                                     Quaternion::Slerp(fromRotation_, toRotation_, k));
}

}  // namespace zeph
