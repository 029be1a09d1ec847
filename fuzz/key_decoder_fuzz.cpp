// Arbitrary terminal bytes through the key decoders. Besides not crashing, the keys must not
// depend on how the bytes were split into reads: a terminal's bytes arrive in any grouping.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/key_decoder.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool same(const pelimora::terminal::DecodedInput& a, const pelimora::terminal::DecodedInput& b) {
  return a.keys == b.keys && a.dropped_characters == b.dropped_characters &&
         a.kitty_flags == b.kitty_flags && a.primary_attributes == b.primary_attributes;
}

template <typename Decoder>
void finish(Decoder& decoder, pelimora::terminal::DecodedInput& out) {
  if constexpr (requires { decoder.timeout(out); }) {
    if (decoder.awaiting_more()) decoder.timeout(out);
    require(!decoder.awaiting_more());
  }
}

// The bytes in one read, then in reads of `chunk` bytes.
template <typename Decoder>
void check_splits(std::string_view bytes, std::size_t chunk) {
  Decoder whole;
  pelimora::terminal::DecodedInput at_once;
  whole.feed(bytes, at_once);
  finish(whole, at_once);

  Decoder pieces;
  pelimora::terminal::DecodedInput in_pieces;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    pieces.feed(bytes.substr(at, chunk), in_pieces);
  }
  finish(pieces, in_pieces);
  require(same(at_once, in_pieces));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = data[0] % 7 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  check_splits<pelimora::terminal::KeyDecoder>(bytes, chunk);
  check_splits<pelimora::terminal::PipedInputDecoder>(bytes, chunk);
  return 0;
}
