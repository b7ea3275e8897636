// State streams: each send tick the owner of a view asks its observed components to write a
// stream; the other clients' copies read the same stream back in the same order.
#pragma once

#include <span>
#include <vector>

#include "platform/net/client/rpc.h"
#include "platform/net/client/value.h"

namespace zeph {

class NetStream {
 public:
  // A stream to write into.
  explicit NetStream(std::vector<NetValue>& out) : out_(&out), writing_(true) {}
  // A stream to read from.
  explicit NetStream(std::span<const NetValue> in) : in_(in), writing_(false) {}

  bool IsWriting() const { return writing_; }
  bool IsReading() const { return !writing_; }

  void SendNext(NetValue value) {
    if (writing_) out_->push_back(std::move(value));
  }
  // The next value; null when the stream is used up.
  const NetValue& ReceiveNext();
  // Reads the next value into out when it has out's kind (an int also fills a float, an empty
  // array any array); otherwise out keeps its value and the call answers false.
  template <class T>
  bool ReceiveNext(T& out) {
    const NetValue& v = ReceiveNext();
    if constexpr (std::is_same_v<T, float>) {
      if (const int* i = v.get<int>()) return out = static_cast<float>(*i), true;
    }
    if (const T* t = v.get<T>()) return out = *t, true;
    if constexpr (requires { out.clear(); typename T::value_type; }) {
      if (v.isEmptyArray()) return out.clear(), true;
    }
    return false;
  }
  // Writes value when writing, reads into it when reading.
  template <class T>
  void Serialize(T& value) {
    if (writing_)
      SendNext(NetValue(value));
    else
      ReceiveNext(value);
  }
  size_t Count() const { return writing_ ? out_->size() : in_.size(); }

 private:
  std::vector<NetValue>* out_ = nullptr;
  std::span<const NetValue> in_;
  size_t read_ = 0;
  bool writing_;
};

// Implemented by components a NetView observes.
class NetObservable {
 public:
  virtual ~NetObservable() = default;
  // On the owner each send tick with a writing stream; on the other clients with a reading one.
  virtual void OnNetSerializeView(NetStream& stream, const NetMessageInfo& info) = 0;
};

}  // namespace zeph
