/*
 * Reads advance a cursor; a writing or exhausted stream yields a shared null.
 */
#include "platform/net/client/stream.h"

namespace zeph {

const NetValue& NetStream::ReceiveNext() {
  static const NetValue kNone;
  if (writing_ || read_ >= in_.size()) return kNone;
  return in_[read_++];
}

}  // namespace zeph
