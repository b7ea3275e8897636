// Writes the fuzzers' seed corpora: every sample message as is (codec) and framed as the
// master's and a member's input (node).
#include <filesystem>
#include <fstream>

#include "platform/net/wire/codec.h"
#include "tests/server/vesk/wire_samples.h"

namespace w = zeph::net::wire;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path codec = argv[1], node = argv[2];
  std::filesystem::create_directories(codec);
  std::filesystem::create_directories(node);
  // One counter serves both directories, so file names do not repeat but each directory has gaps
  // in its numbering.
  int n = 0;
  auto write = [&](const std::filesystem::path& dir, const w::Bytes& b) {
    std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  for (const w::ServerMessage& m : zeph::vesk::test::SampleServerMessages()) write(codec, w::Encode(m));
  for (const w::ClientMessage& m : zeph::vesk::test::SampleClientMessages()) {
    const w::Bytes b = w::Encode(m);
    write(codec, b);
    // Master, member, and member after a second has passed, each on the reliable channel because
    // bit 2 is clear.
    for (uint8_t control : {0, 1, 3}) {
      // The header matches what the node fuzzer parses, low length byte first: 300 bytes become
      // 44, 1.
      w::Bytes framed = {control, static_cast<uint8_t>(b.size() & 0xff), static_cast<uint8_t>(b.size() >> 8)};
      framed.insert(framed.end(), b.begin(), b.end());
      write(node, framed);
    }
  }
  return 0;
}
