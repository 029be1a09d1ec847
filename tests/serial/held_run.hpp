#pragma once
// The program run with its keys on a pipe that stays open (so that a running chaser is not ended
// by the end of its input) and its output in a file; the LED log read back.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../deadlines.hpp"

extern char** environ;

namespace pelimora::serial_test {

using namespace std::chrono_literals;

inline std::string temporary(const std::string& name) {
  return (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
         "/pelimora_serial_" + std::to_string(::getpid()) + "_" + name;
}

inline std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct LogLine {
  double seconds;
  std::uint8_t byte;
};

inline std::vector<LogLine> log_lines(const std::string& path) {
  std::vector<LogLine> lines;
  std::istringstream text(text_of(path));
  double seconds = 0;
  int byte = 0;
  while (text >> seconds >> byte) lines.push_back({seconds, static_cast<std::uint8_t>(byte)});
  return lines;
}

// The program with its keys on a pipe that stays open (so that a running chaser is not ended by
// the end of its input) and its output in a file.
class HeldRun {
 public:
  HeldRun(const std::string& binary, std::vector<std::string> arguments)
      : output_(temporary("output.txt")) {
    int keys[2];
    if (::pipe(keys) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
    posix_spawn_file_actions_addclose(&actions, keys[1]);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    arguments.insert(arguments.begin(), binary);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start the program");
    posix_spawn_file_actions_destroy(&actions);
    ::close(keys[0]);
    keys_ = keys[1];
  }
  ~HeldRun() {
    if (keys_ >= 0) ::close(keys_);
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::remove(output_.c_str());
  }

  // Types the keys, as long as the program takes them within ten seconds.
  void keys(const std::string& text) {
    if (!testing::write_within(keys_, text, 10s))
      throw std::runtime_error("the program took no keys");
  }
  // Ends the keys: the program's input reaches its end, which ends the program.
  void end_keys() {
    if (keys_ >= 0) ::close(keys_);
    keys_ = -1;
  }
  // The exit status, waiting at most a minute of real time; -1 if the program hangs.
  int status() {
    const std::optional<int> status = testing::wait_within(pid_, 60s);
    if (!status) return -1;
    pid_ = -1;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  }
  std::string output() const { return text_of(output_); }
  // Waits up to twenty seconds for the output to hold `text`.
  bool output_holds(const std::string& text) const {
    for (int attempt = 0; attempt < 2000; ++attempt) {
      if (output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  std::string output_;
  pid_t pid_ = -1;
  int keys_ = -1;
};

// The chaser at delay 0 for a second and a half; its writes a second from the LED log.
inline double chaser_writes_per_second(const std::string& binary, const std::string& leds) {
  const std::string log = temporary("bench_leds.txt");
  std::remove(log.c_str());
  {
    HeldRun run(binary, {"--leds", leds, "--led-log", log});
    // Once the program has started: a board's set-up may take seconds.
    if (!run.output_holds("Donnez l'adresse"))
      throw std::runtime_error("the program did not start");
    run.keys("888\n4\n0\n");
    std::this_thread::sleep_for(1500ms);
    run.keys("x7\n");
    if (run.status() != 0) throw std::runtime_error("the chaser run failed: " + run.output());
  }
  const std::vector<LogLine> lines = log_lines(log);
  std::remove(log.c_str());
  if (lines.size() < 3) throw std::runtime_error("the chaser wrote nothing");
  return static_cast<double>(lines.size() - 2) /
         (lines[lines.size() - 2].seconds - lines[0].seconds);
}

// Binary numeration, at its prompt: `count` numbers typed, each timed from its Enter (its digits go
// first, echoed, and the first of the next ends the wait for a key). reached(value, typed) waits
// until the board shows value and gives the milliseconds since `typed`, or nothing.
inline std::vector<double> time_numbers(
    HeldRun& run, int count,
    const std::function<std::optional<double>(std::uint8_t, std::chrono::steady_clock::time_point)>&
        reached) {
  std::vector<double> latencies;
  for (int i = 1; i <= count; ++i) {
    const auto value = static_cast<std::uint8_t>(i * 37 % 255 + 1);
    run.keys(std::to_string(value));
    std::this_thread::sleep_for(50ms);
    const auto typed = std::chrono::steady_clock::now();
    run.keys("\n");
    const std::optional<double> latency = reached(value, typed);
    if (!latency) throw std::runtime_error("a typed number never reached the board");
    latencies.push_back(*latency);
  }
  return latencies;
}

}  // namespace pelimora::serial_test
