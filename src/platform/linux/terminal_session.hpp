#pragma once
// The terminal while the program runs: raw mode, and for a full-screen run the alternate screen
// with its own title and keyboard protocol. Whatever way the run ends, the terminal gets back its
// modes, the main screen, a visible cursor of its default shape, default colours and its title.
// A job stopped from the shell gives the terminal back the same way and takes it again when it
// is continued in the foreground.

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
  // The terminal whose modes are set.
  int terminal_fd() const { return modes_fd_; }
  // Rows and columns of the terminal.
  std::pair<int, int> size() const;
  // Restores the terminal; later calls do nothing.
  void leave();

  // Job control. release() gives the terminal back as leave() does, before the process stops.
  // retake() takes it again (the modes the user set meanwhile become the ones to restore): raw
  // mode, the alternate screen, cleared, and the keyboard protocol as before; after a stop the
  // program did not see (SIGSTOP), it first leaves what the shell may have left half restored.
  // The caller redraws everything.
  void release();
  void retake();
  // True while this terminal is held (not released, not left).
  bool held() const { return !released_ && !left_; }
  // True when the process is in the terminal's foreground process group, or the terminal has
  // gone: only then may it take the terminal (a background job that tries is stopped by
  // SIGTTOU).
  bool in_foreground() const;

 private:
  // The raw modes made from the saved ones.
  termios raw_modes() const;
  void give_back();

  int modes_fd_;
  bool keys_from_terminal_;
  int screen_fd_;
  bool keyboard_flags_pushed_ = false;
  bool left_ = false;
  bool released_ = false;
  termios saved_{};
};

}  // namespace pelimora::linux_platform
