#include "platform/window/window_display.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/pixels/placement.hpp"
#include "platform/translation/translate.hpp"

// Last: Xlib's macros (None, Bool, Status...) would clash with what comes before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace pelimora::window {
namespace {

// Sets Xlib's handler of X errors and gives the one it replaces, or null without Xlib in the
// process. Xlib is looked up, never loaded: without SDL's X driver nothing is done.
XErrorHandler set_x_error_handler(XErrorHandler handler) {
  void* const xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return nullptr;
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  const auto set_error_handler =
      reinterpret_cast<SetErrorHandler>(::dlsym(xlib, "XSetErrorHandler"));
  const XErrorHandler before = set_error_handler != nullptr ? set_error_handler(handler) : nullptr;
  ::dlclose(xlib);
  return before;
}

// The handler once the window goes. The run is over, and an X error now is not its failure:
// SDL wakes its event wait with an event that it sends to the window on a second X connection,
// and a wake-up sent by the run's thread just before the window is destroyed may reach the
// server after the destruction; the server's error, read when SDL closes that connection, would
// end the process with status 1 (Xlib's default handler exits).
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// True unless the window is on an X display that no window manager serves. Without one nobody
// carries out SDL's full screen request (a message to the window manager), and the window
// stays as it was while SDL draws for the screen's size.
bool has_window_manager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  void* const xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                    unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  const auto intern_atom = reinterpret_cast<InternAtom>(::dlsym(xlib, "XInternAtom"));
  const auto get_property =
      reinterpret_cast<GetWindowProperty>(::dlsym(xlib, "XGetWindowProperty"));
  const auto x_free = reinterpret_cast<Free>(::dlsym(xlib, "XFree"));
  bool found = true;
  if (intern_atom != nullptr && get_property != nullptr && x_free != nullptr) {
    Display* const display = info.info.x11.display;
    // An EWMH window manager names its check window on the root window.
    const Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    found = check != 0 &&
            get_property(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &left, &data) == 0 &&
            count == 1;
    if (data != nullptr) x_free(data);
  }
  ::dlclose(xlib);
  return found;
}

constexpr int kDefaultRefreshHz = 60;

// failure: the translated "cannot ...".
[[noreturn]] void fail(const char* failure) {
  throw DisplayError(translation::fill(_("%s: %s"), {failure, SDL_GetError()}));
}

}  // namespace

WindowDisplay::WindowDisplay(std::optional<pixels::View> view, pixels::CellSize cell,
                             pixels::ConsoleAspect aspect)
    : aspect_(aspect) {
  // The window's own pixels, not a texture: a GPU driver would cost more memory and start-up
  // time than the whole program, for a picture that changes a few cells at a time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL would ask the compositor to step aside, as games want; a text console gains nothing.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // A desktop's display only (without one SDL would try the console's graphics devices), and
  // only those the environment names.
  std::string drivers;
  if (const char* x11 = std::getenv("DISPLAY"); x11 != nullptr && *x11 != '\0') drivers = "x11";
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY");
      wayland != nullptr && *wayland != '\0') {
    drivers += drivers.empty() ? "wayland" : ",wayland";
  }
  if (drivers.empty() && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    throw DisplayError(_("cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"));
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
  // SDL's X driver keeps the handler of X errors that it finds at its start and puts it back when
  // it closes, before it closes its connections, where the errors of the window's end are read:
  // it finds the one that ignores them. The run itself keeps Xlib's own (SDL's, which would put
  // back changed display modes before calling it, has nothing to do: none is changed).
  const XErrorHandler x_errors = set_x_error_handler(ignore_x_error);
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (x_errors != nullptr) set_x_error_handler(x_errors);
  if (started != 0) fail(_("cannot open the display"));
  const pixels::PixelSize natural = pixels::natural_size(pixels::View::Console, cell);
  usable_ = {0, 0, natural.width, natural.height};
  SDL_GetDisplayUsableBounds(0, &usable_);
  SDL_Rect screen = usable_;
  SDL_GetDisplayBounds(0, &screen);
  room_ = pixels::window_room({screen.w, screen.h}, {usable_.x, usable_.y, usable_.w, usable_.h});
  first_view_ = view.value_or(view_for_screen());
  const pixels::PixelSize size = pixels::window_size(first_view_, aspect_, cell, room_);
  window_ = SDL_CreateWindow("pelimora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                             size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fail(_("cannot open a window"));
  }
  SDL_SetWindowMinimumSize(window_, natural.width / 4, natural.height / 4);
  resized();
}

bool WindowDisplay::lay_out(pixels::Picture& picture, pixels::View view) {
  layout_ = pixels::lay_out(view, aspect_, picture.cell_size(), {surface_->w, surface_->h});
  if (view == picture.view() && layout_.picture == picture.size()) return false;
  picture.set_view(view, layout_.picture);
  return true;
}

void WindowDisplay::fit(const pixels::Picture& picture) {
  if (windowed_) return;
  const pixels::PixelSize size =
      pixels::window_size(picture.view(), aspect_, picture.cell_size(), room_);
  SDL_SetWindowSize(window_, size.width, size.height);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  resized();
}

pixels::View WindowDisplay::view_for_screen() const {
  // The screen's own shape: a desktop's panels would make a 16:10 one look wider.
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
    return pixels::view_for_screen(usable_.w, usable_.h);
  }
  return pixels::view_for_screen(mode.w, mode.h);
}

WindowDisplay::~WindowDisplay() {
  set_x_error_handler(ignore_x_error);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowDisplay::resized() {
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr) fail(_("cannot draw in the window"));
  if (surface_->format->BytesPerPixel != 4) {
    throw DisplayError(
        translation::fill(_("the display has %s-bit colour; the window needs 24 or 32"),
                          {std::to_string(surface_->format->BitsPerPixel)}));
  }
  scaler_.forget();
}

void WindowDisplay::exposed() {
  SDL_UpdateWindowSurface(window_);
}

void WindowDisplay::present(const pixels::Picture& picture, const pixels::PixelRect& changed) {
  if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
  const SDL_PixelFormat& format = *surface_->format;
  const pixels::OutputPixels output{static_cast<std::uint32_t*>(surface_->pixels),
                                    surface_->w,
                                    surface_->h,
                                    surface_->pitch / 4,
                                    {format.Rshift, format.Gshift, format.Bshift}};
  const pixels::PixelRect written = scaler_.copy(picture, changed, layout_.placement, output);
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (written.empty()) return;
  const SDL_Rect rect{written.x, written.y, written.width, written.height};
  SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
}

void WindowDisplay::toggle_full_screen() {
  if (!windowed_) {
    // Where the window was, to give it back exactly.
    SDL_Rect place{};
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    SDL_GetWindowSize(window_, &place.w, &place.h);
    windowed_ = place;
    if (has_window_manager(window_)) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      // Without a window manager the window covers the screen itself.
      full_by_hand_ = true;
      SDL_Rect screen{};
      SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen);
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, screen.x, screen.y);
      SDL_SetWindowSize(window_, screen.w, screen.h);
    }
    SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
    return;
  }
  const SDL_Rect place = *windowed_;
  windowed_.reset();
  SDL_SetWindowKeyboardGrab(window_, SDL_FALSE);
  if (full_by_hand_) {
    full_by_hand_ = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
  }
  SDL_SetWindowSize(window_, place.w, place.h);
  SDL_SetWindowPosition(window_, place.x, place.y);
}

int WindowDisplay::refresh_hz() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0 || mode.refresh_rate <= 0) {
    return kDefaultRefreshHz;
  }
  return mode.refresh_rate;
}

}  // namespace pelimora::window
