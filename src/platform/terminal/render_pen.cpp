#include "platform/terminal/render_pen.hpp"

#include <array>

#include "platform/terminal/render_number.hpp"

namespace pelimora::terminal {
namespace {

// The ANSI colour number of each of the PC's eight base colours (the PC orders them blue, green,
// cyan, red; ANSI red, green, yellow, blue).
constexpr std::array<std::uint32_t, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

void append_parameter(std::uint32_t value, bool& first, std::string& out) {
  if (!first) out += ';';
  first = false;
  append_decimal(value, out);
}

void append_foreground(const Foreground& colour, bool& first, std::string& out) {
  switch (colour.kind) {
    case Foreground::Kind::Pc:
      append_parameter((colour.value < 8 ? 30 : 90) + kAnsiOfPc[colour.value & 7u], first, out);
      return;
    case Foreground::Kind::Palette:
      append_parameter(38, first, out);
      append_parameter(5, first, out);
      append_parameter(colour.value, first, out);
      return;
    case Foreground::Kind::Rgb:
      append_parameter(38, first, out);
      append_parameter(2, first, out);
      append_parameter(colour.value >> 16, first, out);
      append_parameter((colour.value >> 8) & 255u, first, out);
      append_parameter(colour.value & 255u, first, out);
      return;
  }
}

}  // namespace

void PenTracker::set(const Pen& pen, std::string& out) {
  if (current_ == pen) return;
  out += "\x1b[";
  bool first = true;
  // From an unknown pen everything is set, starting from a reset (no bold, underline, ...).
  if (!current_) append_parameter(0, first, out);
  if (!current_ || current_->background != pen.background) {
    append_parameter(40 + kAnsiOfPc[pen.background & 7u], first, out);
  }
  if (!current_ || current_->foreground != pen.foreground) {
    append_foreground(pen.foreground, first, out);
  }
  if (current_ ? current_->blink != pen.blink : pen.blink) {
    append_parameter(pen.blink ? 5 : 25, first, out);
  }
  out += 'm';
  current_ = pen;
}

void PenTracker::set_for_blank(std::uint8_t background, std::string& out) {
  if (current_ && current_->background == background) return;
  Pen pen = current_.value_or(Pen{});
  pen.background = background;
  set(pen, out);
}

}  // namespace pelimora::terminal
