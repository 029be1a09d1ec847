#pragma once
// The window the picture is shown in: titled with the program's name, resizable, full screen on
// request (the keyboard then grabbed, so that the desktop's own keys such as Print reach the
// program). The picture is copied into the window's own pixels, laid out and placed as
// placement.hpp says: its console at a whole factor wherever one fits; no GPU is used, so no
// graphics driver is loaded or waited for.

#include <SDL2/SDL_video.h>

#include <optional>
#include <stdexcept>

#include "platform/pixels/output_scaler.hpp"
#include "platform/pixels/picture.hpp"
#include "platform/pixels/placement.hpp"
#include "platform/pixels/view.hpp"

namespace pelimora::window {

class DisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WindowDisplay {
 public:
  // Opens the window in a view (by the screen's shape when not given), at the size that the view
  // takes at the largest whole factor that fits the screen (with room for its panels), for a
  // font of this cell. Throws DisplayError when there is no display or no window can be made.
  WindowDisplay(std::optional<pixels::View> view, pixels::CellSize cell,
                pixels::ConsoleAspect aspect);
  ~WindowDisplay();
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  // Copies what changed in the picture to the window, where the last lay_out placed it, and
  // shows it.
  void present(const pixels::Picture& picture, const pixels::PixelRect& changed);
  // The window's size changed: the picture is to be laid out again, and the next present draws
  // everything.
  void resized();
  // The window was uncovered: shows again what it holds.
  void exposed();
  // Full screen on or off; off gives back the window's former size and place, with or without a
  // window manager.
  void toggle_full_screen();
  // The view that the window opened in.
  pixels::View first_view() const { return first_view_; }
  // Sizes the window for the picture's view as at its opening (not in full screen, which keeps
  // the screen's size).
  void fit(const pixels::Picture& picture);
  // Lays the picture out for a view at the window's present size (unless it is so already) and
  // keeps where it goes there; true when it was laid out anew, all black.
  bool lay_out(pixels::Picture& picture, pixels::View view);
  // Whether the last lay_out found the window too small for its view at a whole factor, so that
  // the picture is shrunk.
  bool shrinks() const { return layout_.placement.width < layout_.picture.width; }
  // The display's refresh rate, the most frames worth drawing a second.
  int refresh_hz() const;
  std::uint32_t id() const { return SDL_GetWindowID(window_); }

 private:
  // The view that suits the screen the window is on.
  pixels::View view_for_screen() const;

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Rect usable_{};
  pixels::PixelSize room_;            // for the window, on its screen
  std::optional<SDL_Rect> windowed_;  // while in full screen: the window's place before
  bool full_by_hand_ = false;         // full screen made without a window manager
  pixels::ConsoleAspect aspect_;
  pixels::OutputLayout layout_;  // of the picture, for the window's present size
  pixels::View first_view_ = pixels::View::Console;
  pixels::OutputScaler scaler_;
};

}  // namespace pelimora::window
