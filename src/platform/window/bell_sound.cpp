/*
 * Builds one bell as a buffer of square-wave samples and plays it by queueing that buffer on an
 * SDL audio device. ring() opens the device on demand and notes the time; quiet_deadline() and
 * close_if_quiet() count from that time, so all callers must use one clock. The samples are
 * computed on opening, when the device's real rate is known.
 */
#include "platform/window/bell_sound.hpp"

#include <SDL2/SDL.h>

namespace pelimora::window {
namespace {

constexpr int kToneHz = 800;
constexpr int kDurationMs = 250;
constexpr std::int16_t kAmplitude = 6000;
constexpr int kWantedRate = 44100;
constexpr std::int64_t kCloseAfterQuietNs = 3'000'000'000;

}  // namespace

std::vector<std::int16_t> bell_samples(int sample_rate) {
  const auto count = static_cast<std::size_t>(sample_rate * kDurationMs / 1000);
  std::vector<std::int16_t> samples(count);
  // At 44100 Hz there are 11025 samples: 0 to 27 are high, and 28 is the first low one, as 28 *
  // 1600 / 44100 gives 1.
  for (std::size_t i = 0; i < count; ++i) {
    // Half periods counted in whole samples: high in the even ones, low in the odd ones.
    const auto half_period = static_cast<std::int64_t>(i) * 2 * kToneHz / sample_rate;
    samples[i] = half_period % 2 == 0 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
  }
  return samples;
}

BellSound::~BellSound() {
  close();
}

bool BellSound::open() {
  if (device_ != 0) return true;
  if (unavailable_) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    // A failure is final: later bells return at once instead of trying again.
    unavailable_ = true;
    return false;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kWantedRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    // close() does nothing while device_ is 0, so the subsystem is released here.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unavailable_ = true;
    return false;
  }
  samples_ = bell_samples(obtained.freq);
  return true;
}

void BellSound::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

void BellSound::ring(std::int64_t now_ns) {
  if (!open()) return;
  last_ring_ns_ = now_ns;
  // Otherwise bells in quick succession would queue up and sound one after another.
  SDL_ClearQueuedAudio(device_);
  SDL_QueueAudio(device_, samples_.data(),
                 static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
  SDL_PauseAudioDevice(device_, 0);
}

std::optional<std::int64_t> BellSound::quiet_deadline() const {
  if (device_ == 0) return std::nullopt;
  return last_ring_ns_ + kCloseAfterQuietNs;
}

void BellSound::close_if_quiet(std::int64_t now_ns) {
  if (device_ != 0 && now_ns >= last_ring_ns_ + kCloseAfterQuietNs) close();
}

}  // namespace pelimora::window
