// NetTransformSync: streams its object's pose from the owner and glides the other clients'
// copies toward each received pose over one send interval.
#pragma once

#include "platform/core/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/net/client/stream.h"

namespace zeph {

class NetView;

class NetTransformSync : public Component, public NetObservable {
 public:
  // ---- reflected; the same on every copy, since both sides read the stream by them ----
  bool syncPosition = true;
  bool syncRotation = true;
  bool syncScale = false;
  // A remote copy further than this (world units) from a received pose jumps instead of gliding.
  float teleportDistance = 50.0f;

  void Update() override;
  void OnNetSerializeView(NetStream& stream, const NetMessageInfo& info) override;

 private:
  NetView* view();
  Ref<NetView> view_;
  bool received_ = false;
  Vector3 fromPosition_, toPosition_;
  Quaternion fromRotation_, toRotation_;
  float elapsed_ = 0;   // real seconds since the last pose arrived
  float duration_ = 0;  // one send interval
};

}  // namespace zeph
