#pragma once
// Takes in the bytes of the input as they arrive, whatever the program is doing, as the PC's
// keyboard interrupt does: a thread blocks on the input and hands the bytes over through a queue.
// ready_fd() becomes readable whenever bytes are waiting, so the program's waits can block on it.
// The queue holds at most kBufferLimit bytes: while it is full the thread reads no more, and the
// bytes wait in the kernel (a flood of keys then holds up its writer, and nothing is lost).

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace pelimora::linux_platform {

class InputReader {
 public:
  static constexpr std::size_t kBufferLimit = 4096;

  explicit InputReader(int input_fd);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // Cheap: true when bytes or the end of the input are waiting to be taken.
  bool has_news() const { return news_.load(std::memory_order_acquire); }
  // Appends the bytes received so far (kBufferLimit at most) to out; returns true once the input
  // has ended (no byte will come after these).
  bool take(std::string& out);
  int ready_fd() const { return ready_fd_; }

 private:
  void run();

  int input_fd_;
  int ready_fd_;  // an eventfd: nonzero while news are waiting
  int stop_fd_;   // an eventfd that ends the thread
  int room_fd_;   // an eventfd: the full queue was emptied
  std::mutex mutex_;
  std::string bytes_;
  bool ended_ = false;
  std::atomic<bool> news_{false};
  std::thread thread_;
};

}  // namespace pelimora::linux_platform
