#pragma once
// Closing a window as a window manager does: the WM_DELETE_WINDOW message of the ICCCM, which
// SDL reports as the window's close request (xdotool has no such command). Xlib's names clash
// with the program's (its CursorShape is a macro), so Xlib stays in x_close.cpp.

#include <string>

namespace pelimora::e2e {

// True when the message was sent to the window (an X window id in decimal).
bool ask_window_to_close(const std::string& window_id);

}  // namespace pelimora::e2e
