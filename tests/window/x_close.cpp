/*
 * Asks an X window to close by sending it a WM_DELETE_WINDOW client message, over a display
 * connection that lasts only for the call.
 */
#include "x_close.hpp"

#include <X11/Xlib.h>

namespace pelimora::e2e {

bool ask_window_to_close(const std::string& window_id) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(window_id));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
  // XSendEvent only queues the request; closing the connection also flushes it to the server.
  XCloseDisplay(display);
  return sent;
}

}  // namespace pelimora::e2e
