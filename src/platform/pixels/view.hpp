#pragma once
// What the picture shows. Console: the console with the small LED board beside it. Both: the
// console with a large board under it. Board: the large board alone, for a class reading it
// from the back of a room, with the console's current line small above it so that prompts
// stay readable.

#include <optional>
#include <string_view>

namespace pelimora::pixels {

enum class View { Console, Both, Board };

// How the console's 720x400 pixels are shown: square, or at the 4:3 of the CRT that the VGA
// drove (each pixel 1.35 times as tall as wide).
enum class ConsoleAspect { SquarePixels, Crt4x3 };

// An aspect by the name that --aspect gives it.
inline std::optional<ConsoleAspect> console_aspect_named(std::string_view name) {
  if (name == "1:1") return ConsoleAspect::SquarePixels;
  if (name == "4:3") return ConsoleAspect::Crt4x3;
  return std::nullopt;
}

// A view by the name that --view and the page's address give it.
inline std::optional<View> view_named(std::string_view name) {
  if (name == "console") return View::Console;
  if (name == "both") return View::Both;
  if (name == "board") return View::Board;
  return std::nullopt;
}

// The view after this one, as the view key goes round them.
constexpr View next_view(View view) {
  switch (view) {
    case View::Console:
      return View::Both;
    case View::Both:
      return View::Board;
    case View::Board:
      break;
  }
  return View::Console;
}

// The view that suits a screen of this shape: the console and its small board fill one from
// 4:3 to 16:10; a wider or taller one has room for the large board too.
constexpr View view_for_screen(int width, int height) {
  const bool wider_than_16_10 = 10 * width > 16 * height;
  const bool taller_than_4_3 = 4 * height > 3 * width;
  return wider_than_16_10 || taller_than_4_3 ? View::Both : View::Console;
}

}  // namespace pelimora::pixels
