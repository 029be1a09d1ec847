#pragma once
// The LED board: a picture of the module, its eight round LEDs in a row with their bit numbers,
// LED 7 on the left as the byte is read, each glowing with the share of time it was lit; the
// program's notices written under it. In the console view it fills the picture's right-hand
// panel; in the both and board views it is the large board, whose LEDs a class reads from the
// back of a room, with each bit's weight under its number, the weights of the lit ones lighter,
// and, when asked and where the view has room, the byte's decimal value (the sum of the lit
// weights) under them. Drawn by difference.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixels/board_layout.hpp"
#include "platform/pixels/picture.hpp"

namespace pelimora::pixels {

inline constexpr int kGlowSteps = 32;

// How brightly an LED glows, 0 (dark) to kGlowSteps, for the share of time it was lit. Rounded
// up: any light at all shows, as the eye sees a LED lit for a moment.
int glow_level(float share_lit);

// An LED's colour at a glow level: dark red when off, bright red-orange when lit all the time,
// as bright as the light it gives looks.
Rgba led_colour(int level);

// Where an LED is in the picture, for the picture's view and whether the byte's value is asked
// for (the large board makes room for it).
PixelRect led_square(const Picture& picture, int led, bool value_wanted = false);
PixelPoint led_centre(const Picture& picture, int led, bool value_wanted = false);

// The notices (UTF-8) as the board's lines in the picture's view: broken to its width, in code
// page 437 ('?' for a character it lacks).
std::vector<std::string> board_notice_lines(const std::vector<std::string>& notices,
                                            const Picture& picture);

class BoardPainter {
 public:
  // brightness: LED 0 first. notice_lines: code page 437 lines from board_notice_lines; lines
  // past the board's last notice row are left out. Returns the area drawn. After the picture's
  // view changed, call forget() first.
  PixelRect paint(const std::array<float, 8>& brightness,
                  const std::vector<std::string>& notice_lines, Picture& picture);
  void forget() { drawn_.reset(); }
  // Whether the large board shows the byte's decimal value (off at first: working it out is
  // the learner's part); a change redraws the whole board.
  void show_value(bool wanted) {
    if (wanted != value_wanted_) forget();
    value_wanted_ = wanted;
  }
  bool shows_value() const { return value_wanted_; }

 private:
  struct Drawn {
    std::array<int, 8> levels{};
    std::vector<std::string> notice_lines;
    int value = 0;
  };
  std::optional<Drawn> drawn_;
  bool value_wanted_ = false;
};

}  // namespace pelimora::pixels
