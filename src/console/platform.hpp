#pragma once
// The one interface between the console runtime and the outside world. The runtime never calls
// the operating system itself: a terminal, a window or a scripted test platform stands behind it.

#include <array>
#include <cstdint>
#include <optional>

namespace pelimora {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One character cell: a code page 437 code and a colour attribute
// (background x 16 + foreground mod 16, plus 128 for blinking).
struct Cell {
  std::uint8_t character = 32;
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// cells[row - 1][column - 1] for the 1-based rows and columns of the console.
using CellGrid = std::array<std::array<Cell, kScreenColumns>, kScreenRows>;

enum class CursorShape : std::uint8_t { Hidden, Overwrite, Insert };

// What the platform shows: the grid, and the cursor at a 1-based cell (column 1..80).
struct ScreenView {
  const CellGrid* cells = nullptr;
  int cursor_row = 1;
  int cursor_column = 1;
  CursorShape cursor = CursorShape::Hidden;
};

// Modifier state of a key event.
enum Modifier : std::uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };

// A key going down (a repeat counts as going down) or up. scan_code identifies the physical key
// by its PC set-1 make code; keys with the E0 prefix carry it in the high byte (0xE04B is the
// cursor-left key, 0x004B the keypad's 4). character is the code page 437 code that the key gives
// with the current modifiers (Ctrl+A gives 1), or 0 when it gives none.
struct KeyEvent {
  bool pressed = true;
  std::uint16_t scan_code = 0;
  std::uint8_t character = 0;
  std::uint8_t modifiers = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct TimeOfDay {
  int hours = 0;  // 0..23
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

enum class WaitOutcome : std::uint8_t {
  Ready,       // an event is ready, the deadline passed, or the platform woke up early
  InputEnded,  // no key event will ever come again (redirected input at its end)
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- time
  // Nanoseconds since the run started; never decreases.
  virtual std::int64_t elapsed_ns() = 0;
  // The local time of day.
  virtual TimeOfDay time_of_day() = 0;

  // --- keyboard
  // The next key event received, if any; never blocks.
  virtual std::optional<KeyEvent> poll_event() = 0;
  // Blocks until an event is ready or elapsed_ns() reaches deadline_ns (no deadline: until an
  // event). May return early; callers loop. Shows the latest screen before blocking.
  virtual WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) = 0;
  // True when the console input or output is not the keyboard and screen.
  virtual bool console_redirected() = 0;
  // True once no key event can come any more (redirected input at its end, nothing left).
  virtual bool input_ended() { return false; }

  // --- screen
  // The console's current picture. The view stays valid until the next call; the platform may
  // show it at once or at its next frame, but always before it blocks.
  virtual void show(const ScreenView& view) = 0;
  virtual void bell() = 0;
  // The output in print order, for a platform whose output is not a screen: every glyph drawn,
  // and a line break each time the cursor leaves a row (new line, wrap, scroll or move).
  virtual void transcript_glyph(std::uint8_t /*code*/) {}
  virtual void transcript_line_break() {}

  // --- outputs
  virtual void write_port(std::uint16_t port, std::uint8_t value) = 0;
  // Printer echo: a job starts when the echo is turned on and ends when it is turned off or the
  // run ends; bytes are code page 437.
  virtual void printer_begin() = 0;
  virtual void printer_write(std::uint8_t byte) = 0;
  virtual void printer_end() = 0;
};

}  // namespace pelimora
