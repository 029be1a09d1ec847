/*
 * Gathers the echo's bytes as text on the caller's thread and gives checks and jobs to a worker
 * thread, which makes the blocking printer calls. The two meet in State, under its mutex: the
 * caller appends tasks and takes failures, the worker takes tasks and leaves failures. The worker
 * shares ownership of State, so the queue can be destroyed while a printer call still runs. Text
 * counts between begin_job() and end_job(); bytes outside an open job are ignored.
 */
#include "platform/printer/print_queue.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/front_end/printer_text.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::printer {

struct PrintQueue::State {
  struct Task {
    bool check_only;
    std::string text;
  };

  explicit State(std::unique_ptr<Printer> destination, std::function<void()> wake_up)
      : printer(std::move(destination)), wake(std::move(wake_up)) {}

  // Runs on the worker's thread until the queue is left and nothing waits any more.
  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return left || !tasks.empty(); });
      if (tasks.empty()) return;
      const Task task = std::move(tasks.front());
      tasks.pop_front();
      // The task has left the deque by now, so busy keeps it counted in unfinished().
      busy = true;
      lock.unlock();
      std::optional<std::string> failure;
      try {
        if (task.check_only) {
          printer->check();
        } else {
          printer->print(task.text);
        }
      } catch (const PrinterError& error) {
        failure = error.what();
      }
      lock.lock();
      busy = false;
      if (failure) failures.push_back(std::move(*failure));
      // Called with the mutex held, so the destructor cannot finish in the middle of it. A wake
      // that called take_failures() or unfinished() itself would lock the same mutex twice.
      if (wake) wake();
    }
  }

  // The printer is used by the worker alone once it runs.
  const std::unique_ptr<Printer> printer;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Task> tasks;
  std::vector<std::string> failures;
  std::function<void()> wake;
  bool busy = false;
  bool left = false;
  bool started = false;
};

PrintQueue::PrintQueue(std::unique_ptr<Printer> printer, std::function<void()> wake)
    : description_(printer->description()),
      state_(std::make_shared<State>(std::move(printer), std::move(wake))) {}

PrintQueue::~PrintQueue() {
  const std::lock_guard lock(state_->mutex);
  state_->left = true;
  state_->wake = nullptr;
  state_->tasks.clear();
  state_->ready.notify_all();
  // The worker holds the state; a call that is under way ends within the printer's limit.
}

void PrintQueue::begin_job() {
  job_open_ = true;
  text_.clear();
  // The check goes through the same queue, so it runs before the text of its job.
  hand_over(true, {});
}

void PrintQueue::write(std::uint8_t byte) {
  if (!job_open_) return;
  front_end::append_printer_text(byte, text_);
  if (text_.size() >= kJobLimit) hand_over(false, std::exchange(text_, {}));
}

void PrintQueue::end_job() {
  if (!job_open_) return;
  job_open_ = false;
  if (!text_.empty()) hand_over(false, std::exchange(text_, {}));
}

std::vector<std::string> PrintQueue::take_failures() {
  const std::lock_guard lock(state_->mutex);
  return std::exchange(state_->failures, {});
}

std::size_t PrintQueue::unfinished() const {
  const std::lock_guard lock(state_->mutex);
  return state_->tasks.size() + (state_->busy ? 1 : 0);
}

void PrintQueue::hand_over(bool check_only, std::string text) {
  const std::lock_guard lock(state_->mutex);
  // The task under way is not counted: with one printing, 8 more can wait.
  if (state_->tasks.size() >= kQueueLimit) {
    if (!check_only) {
      state_->failures.push_back(translation::fill(
          _("%s jobs already wait for %s, which does not keep up: this one is dropped"),
          {std::to_string(kQueueLimit), description_}));
    }
    return;
  }
  state_->tasks.push_back({check_only, std::move(text)});
  state_->ready.notify_one();
  // The thread starts with the first task, and its copy of state_ keeps State alive after the
  // queue is gone.
  if (!state_->started) {
    state_->started = true;
    std::thread([state = state_] { state->work(); }).detach();
  }
}

}  // namespace pelimora::printer
