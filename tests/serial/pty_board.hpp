#pragma once
// The simulated LED module on a pseudo-terminal, as a program sees a USB board: its serial line
// is the pty, opening the pty resets the board (as DTR does), and the simulation runs on a thread
// paced to real time, so that the line carries about 11 500 bytes a second as a real one does.
// The program's speed is its termios's: against a boot loader or a firmware at another speed,
// the bytes are garbled both ways.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty.hpp"
#include "simulated_board.hpp"

namespace pelimora::serial_test {

class PtyBoard {
 public:
  explicit PtyBoard(const std::string& elf_path);
  // A board as it leaves the shop: its boot loader, which each opening's reset starts.
  explicit PtyBoard(const BoardFlash& flash);
  ~PtyBoard();
  PtyBoard(const PtyBoard&) = delete;
  PtyBoard& operator=(const PtyBoard&) = delete;

  // The device to name with --leds serial:DEVICE.
  const std::string& path() const { return pty_.path(); }

  struct Sample {
    std::uint8_t pins;
    std::chrono::steady_clock::time_point at;  // in real time
  };
  // The pins at each LED write the firmware obeyed since its last reset and hello.
  std::vector<Sample> samples();
  // Waits (real time, at most `timeout`) until the samples satisfy `done`; true when they did.
  bool wait_for(const std::function<bool(const std::vector<Sample>&)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The eight LED pins each time they changed since the last opening, as read between simulation
  // steps: for a firmware that sets them a pin or a port at a time (StandardFirmata), where an
  // LED write is no one sample.
  std::vector<Sample> levels();
  bool wait_for_levels(const std::function<bool(const std::vector<Sample>&)>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Every byte the program has sent to the board, since the start.
  std::string received();
  // Unplugs the board: its end of the line is closed once this returns.
  void unplug();
  // Resets the board (its reset button) at these simulated times from now, in nanoseconds, each
  // at the first step past it; then waits (real time, at most `timeout`) until the last is done.
  bool reset_at(std::vector<std::int64_t> after_ns,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Empty while the simulation runs; else why it stopped (the simulated CPU crashed, saying where
  // and how the flash differs from the start), and the line is hung up.
  std::string failure();
  // The simulated board, to read once the board is unplugged; its flash at the start; the
  // simulated times of the firmware's hellos.
  const SimulatedBoard& simulated() const { return board_; }
  const Flash& flashed() const { return flashed_; }
  std::vector<std::int64_t> hellos_ns();
  // How far the simulation fell behind real time at worst (it is never ahead).
  std::chrono::nanoseconds worst_lag();

 private:
  void start();
  void run();
  void pace(std::int64_t skipped_ns);
  void start_after_reset();
  void simulate();
  void reset_when_due();
  // Records the pins' level when it changed.
  void note_level();
  void follow_program_speed();

  SimulatedBoard board_;
  Pty pty_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Sample> samples_;
  std::vector<Sample> levels_;
  std::uint8_t pins_ = 0;  // the simulation's own copy of the last level
  std::string received_;
  bool said_hello_ = false;
  bool stop_ = false;
  bool unplug_ = false;
  std::vector<std::int64_t> resets_asked_ns_;  // from when the simulation takes them
  std::vector<std::int64_t> resets_due_ns_;    // in simulated time, the earliest last
  std::int64_t next_reset_ns_ = INT64_MAX;     // the simulation's own copy of the earliest
  std::vector<std::int64_t> hellos_ns_;
  std::string failure_;
  const Flash flashed_;
  std::chrono::nanoseconds worst_lag_{0};
  bool input_waiting_ = false;  // bytes came while the simulated CPU slept (simulation thread only)
  std::chrono::steady_clock::time_point
      started_;  // the real time of simulated time 0, as of the last reset
  std::thread thread_;
};

}  // namespace pelimora::serial_test
