/*
 * Carries keys and the close request from the window's thread to the run, and frames, bells and
 * the run's end back, under one mutex. The run's side is woken by an eventfd, the window's by an
 * SDL event. A new frame replaces one not yet taken, while bells add up, so a slow window skips
 * frames but not bells.
 */
#include "platform/window/window_channel.hpp"

#include <SDL2/SDL_events.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/posix/resource_error.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::window {

WindowChannel::WindowChannel(std::uint32_t wake_event_type)
    : wake_event_type_(wake_event_type), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0) {
    throw posix::resource_error(_("cannot make the keyboard's wake-up (eventfd)"), errno);
  }
}

WindowChannel::~WindowChannel() {
  ::close(wake_fd_);
}

// Call with mutex_ held. The eventfd is written or read only when its state must change, so its
// count is 0 or 1 and it stays readable while a key waits or the channel is closed.
void WindowChannel::update_wake_fd() {
  const bool readable = closed_ || !keys_.empty();
  if (readable == wake_fd_set_) return;
  if (readable) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
  } else {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wake_fd_, &count, sizeof count);
  }
  wake_fd_set_ = readable;
}

// Call with mutex_ held. However much is posted, one wake event is pushed until take_news() clears
// the flag.
void WindowChannel::wake_window() {
  if (window_woken_) return;
  window_woken_ = true;
  SDL_Event event{};
  event.type = wake_event_type_;
  SDL_PushEvent(&event);
}

void WindowChannel::push_keys(const std::vector<KeyEvent>& keys) {
  if (keys.empty()) return;
  const std::scoped_lock lock(mutex_);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  update_wake_fd();
}

void WindowChannel::close() {
  const std::scoped_lock lock(mutex_);
  closed_ = true;
  update_wake_fd();
}

WindowNews WindowChannel::take_news() {
  const std::scoped_lock lock(mutex_);
  // Cleared under the same lock that empties the news, so anything posted later pushes a new
  // event.
  window_woken_ = false;
  WindowNews news{std::exchange(frame_, std::nullopt), std::exchange(bells_, 0), run_over_};
  return news;
}

// Keys queued before close() can still be taken after it.
std::optional<KeyEvent> WindowChannel::pop_key() {
  const std::scoped_lock lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  update_wake_fd();
  return key;
}

bool WindowChannel::has_key() const {
  const std::scoped_lock lock(mutex_);
  return !keys_.empty();
}

bool WindowChannel::closed() const {
  const std::scoped_lock lock(mutex_);
  return closed_;
}

void WindowChannel::post_frame(FrameData frame) {
  const std::scoped_lock lock(mutex_);
  frame_ = std::move(frame);
  wake_window();
}

void WindowChannel::post_bell() {
  const std::scoped_lock lock(mutex_);
  ++bells_;
  wake_window();
}

void WindowChannel::post_run_over() {
  const std::scoped_lock lock(mutex_);
  run_over_ = true;
  wake_window();
}

}  // namespace pelimora::window
