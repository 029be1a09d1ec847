/*
 * Resets a board into its boot loader, writes the firmware and waits for its hello, all over one
 * open and locked descriptor. flash_board goes through the requested speeds; for each try flash_at
 * does one reset and one flasher run, and either returns an Attempt or throws when the run must
 * end. After a written image, await_hello listens on the same line. One clock, started before the
 * device is opened, times everything, so the request's time limit covers the whole run and not a
 * single attempt. FlashLine restores the port on return and on a throw alike.
 */
#include "platform/leds/board_flashing.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/boards/led_module_protocol.hpp"
#include "platform/boards/stk500_flasher.hpp"
#include "platform/leds/device_access.hpp"
#include "platform/leds/device_holders.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/leds/raw_line.hpp"
#include "platform/posix/link_runner.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

namespace lp = posix;
using boards::FlashFailure;
using boards::FlashStage;

constexpr std::int64_t kMs = 1'000'000;
// The firmware's own speed, for its hello.
constexpr int kFirmwareBaud = 115200;
// A new firmware starts at once after optiboot; ATmegaBOOT lets it start once it has waited
// about a second for another command.
constexpr std::int64_t kHelloWaitNs = 5000 * kMs;
// The reset pulse, as the Arduino boards' programmers give it: DTR and RTS low, then high, and
// a wait for the boot loader to set up its serial port.
constexpr int kResetLowMs = 250;
// The flasher sends its first sync request as soon as it is constructed, so this wait must be over
// by then.
constexpr int kResetSettleMs = 50;

// %g drops needless zeros: 15,000,000,000 ns gives "15 s" and 1,500,000,000 gives "1.5 s".
std::string seconds(std::int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(ns) / 1e9);
  return text;
}

std::string busy_message(const std::string& path) {
  const std::vector<DeviceHolder> holders = device_holders(path);
  // The device can be busy without a holder being found; the message then names a command that may
  // find it.
  if (holders.empty()) {
    return translation::fill(
        _("%1$s is in use by another program (sudo fuser -v %1$s names it): close it, then "
          "flash again"),
        {path});
  }
  return translation::fill(_("%s is in use by %s: close it, then flash again"),
                           {path, holders_text(holders)});
}

void pause_ms(int ms) {
  // The nanoseconds field must stay below one second, hence the split: 250 ms is 0 s and
  // 250,000,000 ns. nanosleep writes the time left back into wait, so a signal does not start the
  // pause over.
  timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// The device, opened and locked so that no other program takes the boot loader's answers, and
// put back as it was found.
class FlashLine {
 public:
  // O_NONBLOCK keeps open from waiting for a carrier signal, and O_NOCTTY keeps the port from
  // becoming this process's controlling terminal.
  explicit FlashLine(const std::string& path)
      : path_(path), fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) {
      const int error = errno;
      if (error == ENOENT) {
        throw SetupError(translation::fill(
            _("no %s: is the board plugged in? (ls /dev/ttyACM* /dev/ttyUSB*)"), {path}));
      }
      // open gives this error when another program has claimed the port with TIOCEXCL.
      if (error == EBUSY) throw SetupError(busy_message(path));
      throw SetupError(open_failure(path, error));
    }
    // Also saves the modes that set_speed builds on and the destructor puts back. From here on
    // each throw needs its own close first, because the destructor does not run for an object
    // whose constructor throws.
    if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &found_modes_) != 0) {
      ::close(fd_);
      throw SetupError(translation::fill(
          _("%s is not a serial port: name the board's device, such as /dev/ttyACM0"), {path}));
    }
    // Anyone else with the device open would take bytes meant for the flasher.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || !device_holders(path).empty()) {
      ::close(fd_);
      throw SetupError(busy_message(path));
    }
    ::ioctl(fd_, TIOCEXCL);
  }
  // The modes go back while the descriptor is still open; closing it also drops the lock. Results
  // are ignored, since the device may be gone by now.
  ~FlashLine() {
    ::tcsetattr(fd_, TCSANOW, &found_modes_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  // A copy would restore and close the same descriptor a second time.
  FlashLine(const FlashLine&) = delete;
  FlashLine& operator=(const FlashLine&) = delete;

  int fd() const { return fd_; }

  void set_speed(int baud) {
    // Starts from the modes found at opening each time, so a second speed does not build on the
    // first. Any rate but 57600 is set as 115200.
    const termios modes = raw_line_modes(found_modes_, baud == 57600 ? B57600 : B115200);
    if (::tcsetattr(fd_, TCSANOW, &modes) != 0) {
      throw SetupError(translation::fill(_("%s cannot be set to %s baud: %s"),
                                         {path_, std::to_string(baud), std::strerror(errno)}));
    }
  }

  // DTR and RTS dropped, then raised: the edge resets an Uno or a Nano into its boot loader. A
  // line without modem signals (a board without auto-reset) needs its reset button instead.
  void reset_board() {
    // The two ioctls below change just these bits. Their results are not checked, so a line that
    // refuses them still goes on to the sync requests.
    int signals = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &signals);
    pause_ms(kResetLowMs);
    ::ioctl(fd_, TIOCMBIS, &signals);
    pause_ms(kResetSettleMs);
    // What the old firmware sent before the reset is no answer of the boot loader.
    ::tcflush(fd_, TCIOFLUSH);
  }

 private:
  std::string path_;
  int fd_;
  termios found_modes_{};
};

// Prints "Writing 5 pages: 1 2 3 4 5" and "Verifying 5 pages: ..." as the pages go.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& out) : out_(out) {}
  // When the link throws in the middle of a page list, this ends the line before the error is
  // printed.
  ~ProgressLine() { end(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void show(const boards::FlashProgress& progress) {
    // stage_ starts as Syncing, which differs from Writing, so the first page written prints the
    // heading. A later change of stage closes that line and opens the next.
    if (progress.stage != stage_) {
      end();
      stage_ = progress.stage;
      out_ << translation::fill(
          stage_ == FlashStage::Writing ? _("Writing %s pages:") : _("Verifying %s pages:"),
          {std::to_string(progress.pages_total)});
      open_ = true;
    }
    out_ << ' ' << progress.pages_done << std::flush;
  }
  void end() {
    if (open_) out_ << std::endl;
    // Lets end be called twice, as flash_at and then the destructor do, with one line break.
    open_ = false;
  }

 private:
  std::ostream& out_;
  FlashStage stage_ = FlashStage::Syncing;
  bool open_ = false;
};

// Listens for the firmware's hello line; sends nothing.
class HelloListener : public LinkProtocol {
 public:
  void received(std::span<const std::uint8_t> bytes, std::int64_t) override {
    const auto replies = reader_.feed(bytes);
    // A batch of bytes without a hello leaves an earlier one in place.
    if (replies.hello) said = replies.hello;
  }
  void advance(std::int64_t) override {}
  // Needs no timer of its own: await_hello gives run_link the deadline.
  std::optional<std::int64_t> next_deadline_ns() const override { return std::nullopt; }

  std::optional<boards::LedModuleHello> said;

 private:
  boards::LedModuleReplyReader reader_;
};

std::string signature_text(const boards::Signature& signature) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X", signature[0], signature[1], signature[2]);
  return text;
}

std::string bauds_text(const std::vector<int>& bauds) {
  std::string text;
  for (std::size_t i = 0; i < bauds.size(); ++i) {
    // Two speeds read "115200 or 57600"; with three, a comma would stand between the first two.
    text += (i == 0 ? "" : i + 1 == bauds.size() ? _(" or ") : ", ") + std::to_string(bauds[i]);
  }
  return translation::fill(_("%s baud"), {text});
}

// One reset into the boot loader and one run of the flasher at one speed.
enum class Attempt { Written, NoAnswer, LostSync };

Attempt flash_at(int baud, FlashLine& line, const FlashRequest& request,
                 const lp::MonotonicClock& clock, const std::string& gave_up, std::ostream& out) {
  out << translation::fill(_("Resetting the board on %s into its boot loader at %s baud"),
                           {request.device, std::to_string(baud)})
      << std::endl;
  // The speed is set before the reset because the sync requests follow right after it, and
  // reset_board ends by discarding whatever arrived in the meantime.
  line.set_speed(baud);
  line.reset_board();
  lp::FdByteSink sink(line.fd());
  ProgressLine progress(out);
  boards::Stk500Flasher flasher(sink, request.image, clock.elapsed_ns(), {},
                                [&](const boards::FlashProgress& p) { progress.show(p); });
  // The limit is a point on the clock that flash_board started, so a later attempt gets only the
  // time that earlier ones left.
  const lp::LinkEnd end = lp::run_link(
      line.fd(), sink, flasher, [&] { return flasher.finished(); }, clock, request.time_limit_ns);
  progress.end();
  if (end == lp::LinkEnd::DeadlinePassed) {
    // Time ran out before any sync, so this counts as no answer; flash_board then adds the time
    // limit to its message.
    if (flasher.stage() == FlashStage::Syncing) return Attempt::NoAnswer;
    throw SetupError(translation::fill(_("%s while the boot loader was still writing: the board "
                                         "has part of the firmware; flash again"),
                                       {gave_up}));
  }
  switch (flasher.failure()) {
    case FlashFailure::None:
      return Attempt::Written;
    case FlashFailure::NoAnswer:
      return Attempt::NoAnswer;
    // Returned and not thrown, so that flash_board can reset the board and try again. The two
    // cases below throw and end the run.
    case FlashFailure::LostSync:
      return Attempt::LostSync;
    case FlashFailure::WrongBoard:
      throw SetupError(translation::fill(
          _("%s is a board whose chip has the signature %s, not an ATmega328P's (%s): the "
            "firmware is for an Arduino Uno or Nano; nothing was written"),
          {request.device, signature_text(*flasher.signature()),
           signature_text(boards::kAtmega328pSignature)}));
    case FlashFailure::VerifyMismatch:
      throw SetupError(translation::fill(
          _("%s: the flash read back differs from the firmware at %s: flash again; if it fails "
            "at the same place, the board's flash is worn"),
          {request.device, boards::hex_address(flasher.mismatch_address())}));
  }
  // Each FlashFailure value returns or throws above; this covers a value outside the enumeration.
  return Attempt::NoAnswer;
}

boards::LedModuleHello await_hello(FlashLine& line, const FlashRequest& request,
                                   const lp::MonotonicClock& clock) {
  // After an older boot loader the line is still at 57600 baud, at which the hello would be
  // unreadable.
  line.set_speed(kFirmwareBaud);
  lp::FdByteSink sink(line.fd());
  HelloListener hello;
  // Waits 5 s or until the overall limit, whichever comes first: with a limit of 15 s, firmware
  // written at 8 s has until 13 s, and at 12 s until 15 s. Whether said was filled tells the
  // outcome, so the result of run_link is not used.
  lp::run_link(
      line.fd(), sink, hello, [&] { return hello.said.has_value(); }, clock,
      std::min(request.time_limit_ns, clock.elapsed_ns() + kHelloWaitNs));
  if (!hello.said) {
    throw SetupError(translation::fill(
        _("the firmware was written and verified on %1$s, but it did not say hello: press the "
          "board's reset button, then try pelimora --leds serial:%1$s"),
        {request.device}));
  }
  // A negative number marks a protocol the reader could not make out. The hello returned below
  // therefore has exactly this program's protocol.
  if (hello.said->protocol != boards::kLedModuleProtocol) {
    const std::string spoken =
        hello.said->protocol < 0
            ? std::string(_("a protocol that this program cannot read"))
            : translation::fill(_("protocol %s"), {std::to_string(hello.said->protocol)});
    throw SetupError(translation::fill(
        _("the firmware written on %s speaks %s, not pelimora's protocol %s: flash the firmware "
          "that came with this program"),
        {request.device, spoken, std::to_string(boards::kLedModuleProtocol)}));
  }
  return *hello.said;
}

}  // namespace

boards::LedModuleHello flash_board(const FlashRequest& request, std::ostream& out) {
  const lp::MonotonicClock clock;
  const std::string& path = request.device;
  FlashLine line(path);
  const std::string gave_up =
      translation::fill(_("gave up after %s on %s"), {seconds(request.time_limit_ns), path});
  // An attempt starts only while its reset fits in the time left.
  const auto out_of_time = [&] {
    // Pulse and settling take 300 ms together, so with a limit of 15 s no attempt starts from 14.7
    // s on.
    return clock.elapsed_ns() + (kResetLowMs + kResetSettleMs) * kMs >= request.time_limit_ns;
  };
  try {
    bool lost = false;
    std::vector<int> tried;
    for (const int baud : request.bauds) {
      // A boot loader that stopped answering midway gets one more reset at the same speed.
      for (int attempt = 0; attempt < 2 && !out_of_time(); ++attempt) {
        // Lists a speed once, and only if an attempt at it began, so the final message does not
        // name speeds that time ran out for.
        if (attempt == 0) tried.push_back(baud);
        const Attempt result = flash_at(baud, line, request, clock, gave_up, out);
        if (result == Attempt::Written) return await_hello(line, request, clock);
        // Silence moves on to the next speed without a second reset at this one.
        if (result == Attempt::NoAnswer) break;
        // Stays set even if a later speed gets no answer, so the message tells of a boot loader
        // that was there and stopped.
        lost = true;
      }
    }
    const std::string limit = out_of_time() ? " (" + gave_up + ")" : "";
    if (lost) {
      throw SetupError(
          translation::fill(_("the boot loader on %s stopped answering while flashing%s: check "
                              "the USB cable, then flash again"),
                            {path, limit}));
    }
    throw SetupError(translation::fill(
        _("no boot loader answered on %s at %s%s: is it an Arduino Uno or Nano (ATmega328P)? A "
          "board without auto-reset needs its reset button pressed just before flashing"),
        {path, bauds_text(tried), limit}));
  } catch (const lp::LinkError& error) {
    throw SetupError(translation::fill(
        _("%s: %s (was the board unplugged?): plug it in again, then flash again"),
        {path, error.what()}));
  }
}

}  // namespace pelimora::leds
