#pragma once
// A real terminal for end-to-end runs of the program: a private tmux server with one window of a
// chosen size, keys sent with send-keys, the screen read back with capture-pane. The program runs
// under sh, which afterwards reports its exit status and whether the terminal modes came back,
// then keeps the window open so that what was left on the main screen can be read.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace pelimora::e2e {

// A word for sh, quoted.
inline std::string shell_word(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command and returns what it printed.
inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

inline std::string temporary_path(const std::string& name) {
  return ::testing::TempDir() + "pelimora_e2e_" + std::to_string(::getpid()) + "_" + name;
}

// The whole text of a file, empty when it cannot be read.
inline std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls the condition every 20 ms for up to ten seconds (the program runs at its own pace); true
// once it holds.
inline bool eventually(const std::function<bool()>& condition) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// How many lines a file holds (the LED log, say).
inline std::size_t line_count(const std::string& path) {
  const std::string text = file_text(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Waits up to ten seconds until the file (the LED log, say) holds at least count lines.
inline bool wait_for_lines(const std::string& path, std::size_t count) {
  if (eventually([&] { return line_count(path) >= count; })) return true;
  ADD_FAILURE() << path << " has " << line_count(path) << " lines, not " << count;
  return false;
}

class TmuxTerminal {
 public:
  // Starts `PELIMORA_BINARY arguments` in a window of the given size, with the environment's
  // NAME=value words (for sh, before the program) when there are any.
  TmuxTerminal(const std::string& arguments, int columns, int rows,
               const std::string& environment = "")
      : socket_(temporary_path("tmux.sock")) {
    const std::string script = "before=$(stty -g); " + environment + " " +
                               std::string(PELIMORA_BINARY) + " " + arguments +
                               "; status=$?; [ \"$(stty -g)\" = \"$before\" ] && echo "
                               "modes-restored; echo \"[exit $status]\"; exec sleep 600";
    tmux("-f /dev/null new-session -d -s e2e -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " " + shell_word("sh -c " + shell_word(script)));
  }
  // An interactive bash with job control in a window of the given size, its prompt "$ ".
  struct InteractiveShell {};
  TmuxTerminal(InteractiveShell, int columns, int rows) : socket_(temporary_path("tmux.sock")) {
    tmux("-f /dev/null new-session -d -s e2e -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " " +
         shell_word("env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"));
  }
  ~TmuxTerminal() {
    tmux("kill-server");
    ::unlink(socket_.c_str());
  }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Keys by tmux's names (Enter, Escape, M-p) or literal text.
  void keys(const std::string& names) { tmux("send-keys -t e2e " + names); }
  void type(const std::string& text) { tmux("send-keys -t e2e -l " + shell_word(text)); }
  void resize(int columns, int rows) {
    tmux("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // The screen as text, or with its colours as SGR sequences.
  std::string text() { return tmux("capture-pane -p -t e2e"); }
  std::string coloured_text() { return tmux("capture-pane -p -e -t e2e"); }
  // A tmux format about the pane, such as #{alternate_on} or #{cursor_flag}.
  std::string pane(const std::string& format) {
    std::string value = tmux("display-message -p -t e2e " + shell_word(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  // The program itself: the child of the window's shell.
  pid_t program_pid() { return std::stoi(output_of("pgrep -P " + pane("#{pane_pid}") + " -n")); }

  // Waits up to ten seconds until the screen satisfies the condition (the program draws at its
  // own pace); true when it did.
  bool wait_for(const std::function<bool(const std::string&)>& condition) {
    if (eventually([&] { return condition(text()); })) return true;
    ADD_FAILURE() << "the screen never came; it shows:\n" << text();
    return false;
  }
  // Waits up to ten seconds until a tmux format about the pane has the value.
  bool wait_for_pane(const std::string& format, const std::string& value) {
    if (eventually([&] { return pane(format) == value; })) return true;
    ADD_FAILURE() << format << " never became " << value << "; it is " << pane(format)
                  << "; the screen shows:\n"
                  << text();
    return false;
  }
  // Presses a key every 100 ms until the screen holds wanted (for a wait that drops the keys
  // typed before it starts).
  bool press_until(const std::string& key, const std::string& wanted) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      keys(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (text().find(wanted) != std::string::npos) return true;
    }
    ADD_FAILURE() << "the screen never came; it shows:\n" << text();
    return false;
  }
  bool wait_for_text(const std::string& wanted) {
    return wait_for(
        [&](const std::string& screen) { return screen.find(wanted) != std::string::npos; });
  }
  // Types a line and Enter, then waits for what should come of it.
  bool enter(const std::string& line, const std::string& wanted) {
    type(line);
    keys("Enter");
    return wait_for_text(wanted);
  }

 private:
  std::string tmux(const std::string& arguments) {
    // -u: the program writes UTF-8 whatever the locale, and tmux reads it so in any locale
    // (without a UTF-8 one, it would turn every other byte into '_').
    return output_of("tmux -u -S " + shell_word(socket_) + " " + arguments + " 2>&1");
  }

  std::string socket_;
};

// Answers the address dialogue with 888 and waits for the menu.
inline bool reach_menu(TmuxTerminal& terminal) {
  return terminal.wait_for_text("pour IBM & Goupil") && terminal.enter("888", "- 7 - FIN");
}

}  // namespace pelimora::e2e
