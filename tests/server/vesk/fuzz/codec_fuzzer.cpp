// libFuzzer target: arbitrary bytes through both message decoders. Whatever decodes must
// encode again into bytes that decode to the same encoding (nothing the decoder accepts can
// be relayed on in a form the next decoder refuses), and nothing may crash or leak.
#include <cstdio>
#include <cstdlib>

#include "platform/net/wire/codec.h"

namespace w = zeph::net::wire;

namespace {
template <class Message, class Decode>
void RoundTrip(std::span<const uint8_t> in, Decode decode) {
  Message m;
  if (!decode(in, m)) return;
  const w::Bytes once = w::Encode(m);
  Message again;
  const w::DecodeStatus st = decode(once, again);
  if (!st) {
    std::fprintf(stderr, "accepted %s does not decode after re-encoding: %s\n",
                 w::MessageTypeName(w::TypeOf(m)), st.error.c_str());
    std::abort();
  }
  if (w::Encode(again) != once || w::PeekType(once) != w::TypeOf(m)) {
    std::fprintf(stderr, "%s changed across a round trip\n", w::MessageTypeName(w::TypeOf(m)));
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> in(data, size);
  RoundTrip<w::ClientMessage>(in, [](std::span<const uint8_t> b, w::ClientMessage& m) {
    return w::DecodeClientMessage(b, m);
  });
  RoundTrip<w::ServerMessage>(in, [](std::span<const uint8_t> b, w::ServerMessage& m) {
    return w::DecodeServerMessage(b, m);
  });
  (void)w::PeekType(in);
  return 0;
}
