#pragma once
// Giving up root once the rights that needed it have been taken.

#include <string>

namespace pelimora::leds {

// When running as root (really or through a set-user-ID binary), becomes the user who ran sudo
// (SUDO_UID, SUDO_GID), else the real user when that is not root, else nobody; returns who,
// for the description. Does nothing and returns "" when not root. Throws SetupError when root
// cannot be given up, for the program must not run on as root.
std::string drop_root();

}  // namespace pelimora::leds
