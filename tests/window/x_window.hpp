#pragma once
// A run of the real binary in a window on the X display of the test (under-xvfb gives each test
// its own): keys sent as an X client sends them (xdotool, through the XTEST extension, to the
// focused window), the window read back from screenshots (ImageMagick's import).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../platform/tmux_terminal.hpp"
#include "screen_reader.hpp"

extern char** environ;

namespace pelimora::e2e {

inline const pixels::ConsoleFont& window_font() {
  static const pixels::ConsoleFont font = pixels::ConsoleFont::from_file(pixels::kDefaultFontPath);
  return font;
}

class WindowRun {
 public:
  // Starts `PELIMORA_BINARY --window arguments...` with extra environment variables
  // (NAME=value), and waits for its window.
  explicit WindowRun(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {})
      : output_(temporary_path("window_output.txt")), reader_(window_font()) {
    std::vector<std::string> argv_strings = {PELIMORA_BINARY, "--window"};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings(environment);
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_GT(pid_, 0) << "cannot start " << argv[0];

    // Up to 30 s: a sanitized build on a loaded machine takes seconds to open its window.
    window_ = output_of("timeout 30 xdotool search --sync --name '^pelimora$' 2>/dev/null");
    while (!window_.empty() && window_.back() == '\n') window_.pop_back();
    if (const std::size_t line = window_.find('\n'); line != std::string::npos) {
      window_.resize(line);
    }
    EXPECT_FALSE(window_.empty()) << "no window came; the program said:\n" << file_text(output_);
    if (!window_.empty()) output_of("xdotool windowfocus --sync " + window_ + " 2>&1");
  }
  ~WindowRun() {
    if (pid_ > 0 && !exit_status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(output_.c_str());
  }
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  const std::string& window() const { return window_; }
  // Reads the window as showing a view (the console view unless told).
  void read_as(pixels::View view) { reader_.set_view(view); }
  pid_t pid() const { return pid_; }
  std::string output() const { return file_text(output_); }

  // Keys by their X names (Return, shift+a, ctrl+Pause), as xdotool takes them.
  void key(const std::string& names) { xdotool("key --delay 30 " + names); }
  void key_down(const std::string& name) { xdotool("keydown " + name); }
  void key_up(const std::string& name) { xdotool("keyup " + name); }
  // Text typed key by key with the current layout.
  void type(const std::string& text) { xdotool("type --delay 30 " + shell_word(text)); }
  void enter(const std::string& line) {
    if (!line.empty()) type(line);
    key("Return");
  }

  std::optional<Shot> shot() const {
    return shot_of_ppm(output_of("import -window " + window_ + " -depth 8 ppm:- 2>/dev/null"));
  }
  const ScreenReader& reader() const { return reader_; }
  ReadScreen screen() const {
    const std::optional<Shot> taken = shot();
    return taken ? reader_.read(*taken) : ReadScreen{};
  }

  // Waits up to ten seconds until the window satisfies the condition; true when it did.
  bool wait_for(const std::function<bool(const ReadScreen&)>& condition,
                const char* what = "the window never showed what was awaited") {
    ReadScreen last;
    for (int attempt = 0; attempt < 200; ++attempt) {
      last = screen();
      if (condition(last)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << what << "; it shows:\n" << last.text() << "program output:\n" << output();
    return false;
  }
  bool wait_for_text(const std::string& utf8) {
    return wait_for([&](const ReadScreen& s) { return s.shows(utf8); },
                    ("no \"" + utf8 + "\" came").c_str());
  }

  // Presses a key every 100 ms until the program ends; its exit status then.
  std::optional<int> press_until_exit(const std::string& name) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      key(name);
      int status = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
    }
    return wait_exit();
  }

  // The exit status once the program has ended (waits up to ten seconds); nothing if it has
  // not, or if a signal ended it.
  std::optional<int> wait_exit() {
    for (int attempt = 0; attempt < 200 && !exit_status_; ++attempt) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!exit_status_ || *exit_status_ < 0) return std::nullopt;
    return exit_status_;
  }

 private:
  void xdotool(const std::string& arguments) { output_of("xdotool " + arguments + " 2>&1"); }

  std::string output_;
  ScreenReader reader_;
  pid_t pid_ = -1;
  std::string window_;
  std::optional<int> exit_status_;
};

// Answers the address dialogue with 888 and waits for the menu.
inline bool reach_menu(WindowRun& run) {
  if (!run.wait_for_text("pour IBM & Goupil")) return false;
  run.enter("888");
  return run.wait_for_text("- 7 - FIN");
}

}  // namespace pelimora::e2e
