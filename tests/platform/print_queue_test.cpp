// The printer echo's queue: the run's thread hands its jobs over and never waits for the printer;
// the printer's answers come back as failures with a wake-up, and the queue stays bounded.

#include "platform/printer/print_queue.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelimora::printer {
namespace {

// A printer whose every call waits until the test lets it answer.
class HeldPrinter final : public Printer {
 public:
  void check() override { answer(std::nullopt); }
  void print(const std::string& text) override { answer(text); }
  std::string description() const override { return "held"; }

  void release(std::optional<std::string> failure) {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> printed() {
    const std::lock_guard lock(mutex_);
    return printed_;
  }
  // Until the worker is in a call.
  void wait_for_a_call() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ > 0; }));
  }

 private:
  void answer(const std::optional<std::string>& text) {
    std::unique_lock lock(mutex_);
    ++calls_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    if (text) printed_.push_back(*text);
    if (failure_) throw PrinterError(*failure_);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int calls_ = 0;
  std::optional<std::string> failure_;
  std::vector<std::string> printed_;
};

// Counts the worker's wake-ups, for the test to wait on.
struct WakeUps {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;

  std::function<void()> callback() {
    return [this] {
      const std::lock_guard lock(mutex);
      ++count;
      changed.notify_all();
    };
  }
  void wait_for(int wanted) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= wanted; }));
  }
};

void echo(PrintQueue& queue, const std::string& cp437) {
  queue.begin_job();
  for (const char code : cp437) queue.write(static_cast<std::uint8_t>(code));
  queue.end_job();
}

TEST(PrintQueue, TheEchoNeverWaitsForThePrinterAndItsAnswersComeWithAWakeUp) {
  auto held = std::make_unique<HeldPrinter>();
  HeldPrinter& printer = *held;
  WakeUps wake_ups;
  PrintQueue queue(std::move(held), wake_ups.callback());
  echo(queue, "Fin\x82\r\n");  // the printer answers nothing yet: this returns all the same
  EXPECT_EQ(queue.unfinished(), 2u) << "the check, then the job";
  EXPECT_EQ(queue.take_failures(), std::vector<std::string>{});
  printer.release("cannot reach the printer held: no answer within 10 s");
  wake_ups.wait_for(2);
  EXPECT_EQ(queue.unfinished(), 0u);
  EXPECT_EQ(queue.take_failures(),
            std::vector<std::string>(2, "cannot reach the printer held: no answer within 10 s"));
  EXPECT_EQ(printer.printed(), std::vector<std::string>{"Finé\r\n"});
}

TEST(PrintQueue, JobsAreBoundedInSizeAndInNumber) {
  auto held = std::make_unique<HeldPrinter>();
  HeldPrinter& printer = *held;
  WakeUps wake_ups;
  PrintQueue queue(std::move(held), wake_ups.callback());
  // A long echo goes out in pieces of the limit; the echo itself goes on.
  echo(queue, std::string(PrintQueue::kJobLimit + 10, 'a'));
  EXPECT_EQ(queue.unfinished(), 3u);
  printer.wait_for_a_call();
  // A check and a job per echo until the queue is full (the check under way apart); then a job
  // is dropped, and said so.
  while (queue.unfinished() < PrintQueue::kQueueLimit + 1) echo(queue, "b");
  EXPECT_EQ(queue.take_failures(), std::vector<std::string>{});
  echo(queue, "dropped");
  EXPECT_EQ(queue.unfinished(), PrintQueue::kQueueLimit + 1);
  EXPECT_EQ(queue.take_failures(),
            std::vector<std::string>{"8 jobs already wait for held, which does not keep up: this "
                                     "one is dropped"});
  printer.release(std::nullopt);
  wake_ups.wait_for(static_cast<int>(PrintQueue::kQueueLimit + 1));
  const std::vector<std::string> printed = printer.printed();
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(printed[0].size(), PrintQueue::kJobLimit);
  EXPECT_EQ(printed[1], std::string(10, 'a'));
  for (const std::string& text : printed) EXPECT_NE(text, "dropped");
}

TEST(PrintQueue, AQueueLeftWhileThePrinterHangsDoesNotWaitForIt) {
  auto held = std::make_unique<HeldPrinter>();
  HeldPrinter& printer = *held;
  {
    PrintQueue queue(std::move(held), [] {});
    echo(queue, "lost");
    EXPECT_EQ(queue.unfinished(), 2u);
  }
  // The worker, still in the printer's call, ends by itself once that call returns.
  printer.release(std::nullopt);
}

}  // namespace
}  // namespace pelimora::printer
