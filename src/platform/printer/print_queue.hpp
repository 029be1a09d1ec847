#pragma once
// The printer echo off the run's thread: the echo's text is gathered here, and a worker thread
// checks the destination and prints the jobs, each within the printer's time limit, so that the
// console, the clock, the keys and the signals go on whatever the printer does. Jobs wait in a
// queue of bounded length, each of bounded size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer/printer.hpp"

namespace pelimora::printer {

class PrintQueue {
 public:
  // An echo's text past this size is sent as a job of its own and the echo goes on in the next.
  static constexpr std::size_t kJobLimit = 256 * 1024;
  // Jobs (and checks) waiting for the worker; one more is refused with a failure.
  static constexpr std::size_t kQueueLimit = 8;

  // `wake` is called from the worker's thread whenever a failure is there to take or the queue
  // has emptied; never once the queue is gone.
  PrintQueue(std::unique_ptr<Printer> printer, std::function<void()> wake);
  // Does not wait: a worker still busy is left to end by itself, and the jobs that wait are
  // dropped (see idle()).
  ~PrintQueue();
  PrintQueue(const PrintQueue&) = delete;
  PrintQueue& operator=(const PrintQueue&) = delete;

  // An echo starts: the destination is checked, its answer comes as a failure if it is not there.
  void begin_job();
  // A byte of code page 437 text of the echo, while one is open.
  void write(std::uint8_t byte);
  // The echo ends: its text is queued as a job.
  void end_job();

  // The failures since the last call, each a reason in words naming the printer, oldest first.
  std::vector<std::string> take_failures();
  // The jobs and checks handed over and not yet done (printed or given up).
  std::size_t unfinished() const;
  std::string description() const { return description_; }

  struct State;

 private:
  void hand_over(bool check_only, std::string text);

  std::string description_;
  std::shared_ptr<State> state_;
  bool job_open_ = false;
  std::string text_;
};

}  // namespace pelimora::printer
