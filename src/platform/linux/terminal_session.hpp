#pragma once
// The terminal while the program runs: raw mode, and for a full-screen run the alternate screen
// with its own title and keyboard protocol. Whatever way the run ends, the terminal gets back its
// modes, the main screen, a visible cursor of its default shape, default colours and its title.

#include <termios.h>

#include <string>

namespace pelimora::linux_platform {

class TerminalSession {
 public:
  // Saves the modes of the terminal at modes_fd and makes it raw. keys_from_terminal: the program
  // reads its keys there, so Ctrl+C and the like are keys, not signals. screen_fd: the terminal
  // where the program draws its screen, or -1.
  TerminalSession(int modes_fd, bool keys_from_terminal, int screen_fd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Pushes the keyboard protocol flags that report every key's press and release.
  void push_keyboard_flags();
  // What takes the terminal back to how it was (modes apart).
  std::string restore_bytes() const;
  const termios& saved_modes() const { return saved_; }
  // Rows and columns of the terminal.
  std::pair<int, int> size() const;
  // Restores the terminal; later calls do nothing.
  void leave();

 private:
  int modes_fd_;
  int screen_fd_;
  bool keyboard_flags_pushed_ = false;
  bool left_ = false;
  termios saved_{};
};

}  // namespace pelimora::linux_platform
