/*
 * On x86 takes the right to the ports 888 and 956, gives up root and from then on writes bytes
 * directly to them. On other machines the constructor throws, so no object exists on which the
 * empty write could be called.
 */
#include "platform/leds/ioport_output.hpp"

#include <cerrno>
#include <cstring>

#include "platform/leds/privileges.hpp"
#include "platform/translation/translate.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PELIMORA_HAS_PORT_IO 1
#endif

namespace pelimora::leds {

#ifdef PELIMORA_HAS_PORT_IO

namespace {

std::string advice(int error) {
  if (error == EPERM) {
    return _(
        "; it needs root or CAP_SYS_RAWIO (run it with sudo), or use --leds ppdev as a "
        "member of the group lp");
  }
  if (error == ENOSYS) return _("; this kernel was built without it: use --leds ppdev");
  return "";
}

}  // namespace

IoportOutput::IoportOutput() {
  for (const std::uint16_t port : {kFirstParallelPort, kSecondParallelPort}) {
    // The length 1 asks for the byte at this address alone, not for the registers that follow it.
    if (::ioperm(port, 1, 1) != 0) {
      const int error = errno;
      throw SetupError(
          translation::fill(_("--leds ioport cannot take I/O port %s: %s%s"),
                            {std::to_string(port), std::strerror(error), advice(error)}));
    }
  }
  description_ = _("ioport 888 and 956");
  // This has to follow both ioperm calls, which need the privilege; the rights they granted
  // outlast the change of user.
  if (const std::string user = drop_root(); !user.empty()) {
    description_ = translation::fill(_("ioport 888 and 956, running as %s"), {user});
  }
}

void IoportOutput::write(std::uint16_t port, std::uint8_t value) {
  // The processor traps an access to a port without rights and the kernel then kills the program
  // with a signal, so other ports are turned into an exception first.
  if (port != kFirstParallelPort && port != kSecondParallelPort) {
    throw DeviceError(translation::fill(_("no right to I/O port %s"), {std::to_string(port)}));
  }
  ::outb(value, port);
}

#else

IoportOutput::IoportOutput() {
  throw SetupError(_("--leds ioport works only on x86 PCs; use --leds ppdev or gpio:... here"));
}

void IoportOutput::write(std::uint16_t, std::uint8_t) {}

#endif

}  // namespace pelimora::leds
