/*
 * Streams host bytes to a simulated board and resets it at random simulated times, to see whether
 * the boot loader and application come through. A trial alternates streaming and resetting,
 * watching the board after each step, and from time to time stops the stream to test the
 * application. Whatever goes wrong is thrown as an exception and becomes a failed assertion naming
 * the seed and the reset. The stream's content comes from callbacks in the run's settings, which
 * the link host can supply from a real link object.
 */
#include "random_resets.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/boards/intel_hex.hpp"

namespace pelimora::serial_test {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kQuietAfterHelloNs = 100 * kMs;
constexpr int kCheckEvery = 10;
// Bytes that the host keeps queued, as one writing as fast as the line goes.
constexpr std::size_t kQueued = 8;

struct Failure {
  std::string why;
};

// Holds the run's settings by reference, so they must outlive it. The generator seeded here also
// feeds the callbacks, so gaps and random bytes share one sequence. before_ is declared after
// board_ because it copies that board's flash at the start.
class Trial {
 public:
  explicit Trial(const RandomResets& run)
      : run_(run), board_(run.flash), random_(run.seed), before_(board_.flash()) {}

  void go() {
    for (reset_ = 1; reset_ <= run_.resets; ++reset_) {
      stream_for(random_gap_ns(random_, run_.shortest_gap_ns, run_.longest_gap_ns));
      reset();
      // With 25 resets the application is checked after resets 10, 20 and 25.
      if (reset_ % kCheckEvery == 0 || reset_ == run_.resets) check_application();
    }
  }

  std::string where() const {
    return "seed " + std::to_string(run_.seed) + ", reset " + std::to_string(reset_) + " of " +
           std::to_string(run_.resets);
  }
  std::string coverage() const {
    return std::to_string(in_boot_loader_) + " resets while the boot loader ran, " +
           std::to_string(in_application_) + " in the application";
  }
  // Each side needs a fifth of the resets, rounded down: 20 of 100. Below five resets the quotient
  // is 0 and this is true.
  bool covered() const {
    return in_boot_loader_ >= run_.resets / 5 && in_application_ >= run_.resets / 5;
  }
  std::string flash_now() const { return flash_difference(before_, board_.flash()); }

 private:
  void feed() {
    if (board_.now_ns() < paused_until_ns_ || board_.queued() >= kQueued) return;
    const std::string bytes = run_.next_bytes(random_, board_);
    if (bytes.empty()) {
      // Without this pause an idle source would be asked again at every simulation step.
      paused_until_ns_ = board_.now_ns() + kMs;
    } else {
      board_.send(bytes);
    }
  }

  void stream_for(std::int64_t ns) {
    const std::int64_t end = board_.now_ns() + ns;
    while (board_.now_ns() < end) {
      feed();
      board_.step();
      observe();
    }
  }

  void fail(const std::string& why) const { throw Failure{why}; }

  // Runs after each step, so event times are exact to about one step. The two counters mark how
  // far the board's lists have been read, so an entry is judged once.
  void observe() {
    const std::vector<HandOver>& hand_overs = board_.hand_overs();
    for (; hand_overs_seen_ < hand_overs.size(); ++hand_overs_seen_) {
      const HandOver& hand_over = hand_overs[hand_overs_seen_];
      if (hand_over.address != 0 || hand_over.watchdog_on) {
        fail("the boot loader handed over at " + boards::hex_address(hand_over.address) +
             " with the watchdog " + (hand_over.watchdog_on ? "on" : "off") +
             " (the application starts at 0x0000, the " + "watchdog off)");
      }
      // Bytes sent before the hand-over are the boot loader's and must not be matched as the
      // application's hello.
      sent_.clear();
      hello_at_ns_.reset();
    }
    const std::vector<std::int64_t>& own_resets = board_.own_resets_ns();
    for (; own_resets_seen_ < own_resets.size(); ++own_resets_seen_) {
      if (hello_at_ns_ && own_resets[own_resets_seen_] - *hello_at_ns_ <= kQuietAfterHelloNs) {
        fail("the board reset itself " +
             std::to_string((own_resets[own_resets_seen_] - *hello_at_ns_) / 1000) +
             " µs after the application's start-up message (its watchdog is on)");
      }
      // A later reset of its own is allowed, but the application must then say hello again.
      hello_at_ns_.reset();
    }
    if (!board_.has_output()) return;
    const std::string came = board_.take_output();
    if (run_.hears) run_.hears(came, board_);
    sent_ += came;
    if (!hello_at_ns_ && run_.said_hello(sent_)) hello_at_ns_ = board_.now_ns();
  }

  void reset() {
    // Must come before the reset, which moves the program counter; addresses from the reset
    // address up count as boot loader.
    ++(board_.pc() >= board_.reset_address() ? in_boot_loader_ : in_application_);
    board_.reset();
    sent_.clear();
    hello_at_ns_.reset();
    if (!run_.flash_kept(before_, board_.flash())) fail("the flash changed: " + flash_now());
  }

  // Keeps the stream running while it waits for the hello and for the quiet period after it, so
  // that observe() can catch a watchdog reset there. Then it empties the line and runs 10 ms
  // without feeding, so the check starts with no stream bytes queued.
  void check_application() {
    const std::int64_t give_up = board_.now_ns() + run_.hello_within_ns;
    while (!hello_at_ns_ && board_.now_ns() < give_up) stream_for(kMs);
    if (!hello_at_ns_) {
      fail("no start-up message within " + std::to_string(run_.hello_within_ns / kMs) +
           " ms of the reset; the board sent " + ::testing::PrintToString(sent_));
    }
    stream_for(kQuietAfterHelloNs);
    board_.clear_line();
    const std::int64_t quiet_until = board_.now_ns() + 10 * kMs;
    while (board_.now_ns() < quiet_until) {
      board_.step();
      observe();
    }
    const std::string wrong = run_.check_application(board_, random_);
    if (!wrong.empty()) fail(wrong);
    // What the check made the board send is not the application's start.
    board_.take_output();
  }

  const RandomResets& run_;
  SimulatedBoard board_;
  std::mt19937 random_;
  const Flash before_;
  int reset_ = 0;
  int in_boot_loader_ = 0;
  int in_application_ = 0;
  std::int64_t paused_until_ns_ = 0;
  std::size_t hand_overs_seen_ = 0;
  std::size_t own_resets_seen_ = 0;
  std::string sent_;  // what the board sent since the last hand-over or reset
  std::optional<std::int64_t> hello_at_ns_;
};

// Unset, non-numeric, zero and negative values all give the fallback.
int from_environment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return static_cast<int>(value > 0 ? value : fallback);
}

}  // namespace

// Spreads gaps evenly over orders of magnitude, so short ones are as frequent as long ones. From 1
// ms to 100 ms, a unit of 0.5 gives 1 * 100^0.5 = 10 ms. The unit stays below 1; shortest_ns must
// be above zero.
std::int64_t random_gap_ns(std::mt19937& random, std::int64_t shortest_ns,
                           std::int64_t longest_ns) {
  const double unit = static_cast<double>(random()) / 4294967296.0;
  const auto shortest = static_cast<double>(shortest_ns);
  return static_cast<std::int64_t>(shortest *
                                   std::pow(static_cast<double>(longest_ns) / shortest, unit));
}

int reset_count(int fallback) {
  return from_environment("PELIMORA_RESETS", fallback);
}

// Unlike the count, a seed of 0 is accepted, and text that is not a number also gives 0.
std::uint32_t reset_seed(std::uint32_t fallback) {
  const char* text = std::getenv("PELIMORA_RESET_SEED");
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

// The callbacks capture this object, so it must outlive the run. The link is made at the first
// request for bytes, on the board's simulated clock, and is kept across resets; whatever the board
// sends before then is dropped.
void LinkHost::drive(RandomResets& run) {
  run.next_bytes = [this](std::mt19937& random, SimulatedBoard& board) {
    const std::int64_t now = board.now_ns();
    if (!link_) link_ = make_(*this, now);
    board.set_host_baud(link_->baud());
    link_->show(static_cast<std::uint8_t>(random()), now);
    link_->advance(now);
    return std::exchange(sent_, {});
  };
  run.hears = [this](const std::string& bytes, SimulatedBoard& board) {
    if (link_) {
      link_->received({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                      board.now_ns());
    }
  };
}

::testing::AssertionResult survives_random_resets(const RandomResets& run) {
  // Declared outside the try block so that the handlers can still ask it for the reset number and
  // the flash.
  Trial trial(run);
  try {
    trial.go();
  } catch (const Failure& failure) {
    return ::testing::AssertionFailure() << trial.where() << ": " << failure.why;
  } catch (const CrashedCpu& crash) {
    return ::testing::AssertionFailure()
           << trial.where() << ": " << crash.what() << "; the flash: " << trial.flash_now();
  }
  std::printf("random resets, seed %u: %s\n", run.seed, trial.coverage().c_str());
  // A run without failures still fails here if its resets fell too rarely on one side.
  if (!trial.covered()) {
    return ::testing::AssertionFailure()
           << "seed " << run.seed
           << ": the resets missed a part of the stream: " << trial.coverage();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace pelimora::serial_test
