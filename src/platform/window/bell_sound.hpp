#pragma once
// The bell as the PC speaker sounds it: a square wave of about 800 Hz for about a quarter of a
// second, through SDL audio. The audio device is opened at the first bell, not at start, and
// closed again once the bells have been quiet a while, so that a run without bells pays nothing
// for it. With no audio device there is no sound and no error.

#include <SDL2/SDL_audio.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace pelimora::window {

class BellSound {
 public:
  BellSound() = default;
  ~BellSound();
  BellSound(const BellSound&) = delete;
  BellSound& operator=(const BellSound&) = delete;

  // Sounds the bell from its start (a bell still sounding starts again).
  void ring(std::int64_t now_ns);
  // When close_if_quiet has something to do; nothing while the device is closed.
  std::optional<std::int64_t> quiet_deadline() const;
  void close_if_quiet(std::int64_t now_ns);

 private:
  bool open();
  void close();

  SDL_AudioDeviceID device_ = 0;
  bool unavailable_ = false;
  std::vector<std::int16_t> samples_;
  std::int64_t last_ring_ns_ = 0;
};

// One bell's samples at a sample rate: mono, signed 16-bit.
std::vector<std::int16_t> bell_samples(int sample_rate);

}  // namespace pelimora::window
