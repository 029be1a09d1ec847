#pragma once
// How bright each LED looks: the share of time it was lit, as the eye integrates the real module.
// The one measure of every front end's LED board.

#include <array>
#include <cstdint>

namespace pelimora::front_end {

// Each LED's share of time lit since the last take. Not synchronised: a caller that records from
// one thread and takes from another guards it with its own lock.
class LightMeter {
 public:
  // The LEDs show byte from time_ns on. Times never go back; an earlier one counts as the last.
  void record(std::int64_t time_ns, std::uint8_t byte);
  // The share of [previous take, now_ns] that each LED was lit, LED 0 first; the measurement
  // then starts again from now_ns with the current byte. An empty interval gives the current
  // byte's bits.
  std::array<float, 8> take(std::int64_t now_ns);
  // True when the last take gave exactly the current byte's bits: until then the LEDs need
  // another frame, or a byte written after a long steady one would stay shown half-lit.
  bool settled() const { return settled_; }

 private:
  void accumulate_until(std::int64_t time_ns);

  std::int64_t start_ns_ = 0;
  std::int64_t last_ns_ = 0;
  std::uint8_t byte_ = 0;
  bool settled_ = true;
  std::array<std::int64_t, 8> lit_ns_{};
};

}  // namespace pelimora::front_end
