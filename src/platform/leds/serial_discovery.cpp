/*
 * Finds serial devices that may have an LED board behind them and listens to them on a background
 * thread until one is ready. Candidates come from names under dev and USB ids under sys, both
 * below root. SerialDiscovery opens them and serves them side by side in run, which leaves a board
 * or a reason in found_, or neither when stopped. take joins the thread before it reads found_, so
 * no lock is needed; the destructor wakes the thread through stop_fd_ and joins it too.
 */
#include "platform/leds/serial_discovery.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/leds/led_output.hpp"
#include "platform/posix/resource_error.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

namespace fs = std::filesystem;

std::optional<std::uint16_t> hex_file(const fs::path& path) {
  std::ifstream file(path);
  std::string text;
  // Four hex digits and nothing else: 00a5 gives 165, while 0x23 fails because parsing stops at
  // the x.
  if (!(file >> text) || text.size() != 4) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The USB vendor and product of the tty's USB device: the first folder above its device with
// idVendor and idProduct, inside sys.
std::optional<std::pair<std::uint16_t, std::uint16_t>> usb_id(const fs::path& sys,
                                                              const std::string& tty) {
  std::error_code error;
  // The device entry is a link, and resolving it gives the real folder whose parents can be
  // walked. top is resolved as well, or the comparison would miss it when sys is itself reached
  // through a link.
  fs::path device = fs::canonical(sys / "class/tty" / tty / "device", error);
  if (error) return std::nullopt;
  const fs::path top = fs::canonical(sys, error);
  if (error) return std::nullopt;
  // The second test ends the walk at /, whose parent is / again.
  for (; device != top && device.has_relative_path(); device = device.parent_path()) {
    const auto vendor = hex_file(device / "idVendor");
    const auto product = hex_file(device / "idProduct");
    if (vendor && product) return std::pair{*vendor, *product};
  }
  return std::nullopt;
}

bool is_uno(const fs::path& sys, const std::string& tty) {
  const auto id = usb_id(sys, tty);
  return id && std::find(kUnoUsbIds.begin(), kUnoUsbIds.end(), *id) != kUnoUsbIds.end();
}

std::vector<std::string> sorted_names(const fs::path& dir,
                                      const std::vector<std::string>& prefixes) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (std::any_of(prefixes.begin(), prefixes.end(),
                    [&](const std::string& prefix) { return name.starts_with(prefix); })) {
      names.push_back(name);
    }
  }
  // Directory order is not fixed, so sorting keeps the result repeatable. It goes by characters:
  // ttyUSB10 comes before ttyUSB2.
  std::sort(names.begin(), names.end());
  return names;
}

std::string list_of(const std::vector<std::string>& failures) {
  std::string text;
  for (const std::string& failure : failures) text += (text.empty() ? "" : ", ") + failure;
  return text;
}

}  // namespace

std::vector<std::string> find_led_module_devices(const std::string& root) {
  const fs::path dev = fs::path(root) / "dev";
  std::vector<std::string> found;
  std::vector<fs::path> linked;  // the ttys that the links name, not listed twice
  // Links need no USB id check. If pelimora-leds-a points to ttyACM0, the loop below skips
  // ttyACM0, and the board is listed once, by its link.
  for (const std::string& name : sorted_names(dev, {"pelimora-leds-"})) {
    found.push_back(dev / name);
    std::error_code error;
    linked.push_back(fs::weakly_canonical(dev / name, error));
  }
  for (const std::string& tty :
       sorted_names(fs::path(root) / "sys/class/tty", {"ttyACM", "ttyUSB"})) {
    std::error_code error;
    if (std::find(linked.begin(), linked.end(), fs::weakly_canonical(dev / tty, error)) !=
        linked.end()) {
      continue;
    }
    if (is_uno(fs::path(root) / "sys", tty)) found.push_back(dev / tty);
  }
  return found;
}

std::vector<std::string> find_microbit_devices(const std::string& root) {
  std::vector<std::string> found;
  for (const std::string& tty : sorted_names(fs::path(root) / "sys/class/tty", {"ttyACM"})) {
    if (usb_id(fs::path(root) / "sys", tty) == kMicrobitUsbId)
      found.push_back(fs::path(root) / "dev" / tty);
  }
  return found;
}

std::vector<SerialCandidate> devices_for_auto(bool parallel_port_answers, const std::string& root) {
  if (parallel_port_answers) return {};
  std::vector<SerialCandidate> found;
  for (std::string& path : find_led_module_devices(root))
    found.push_back({std::move(path),
                     {.kind = BoardKind::Either, .named_by_user = false, .wiring = std::nullopt}});
  for (std::string& path : find_microbit_devices(root))
    found.push_back(
        {std::move(path),
         {.kind = BoardKind::Microbit, .named_by_user = false, .wiring = std::nullopt}});
  return found;
}

SerialDiscovery::SerialDiscovery(std::vector<SerialCandidate> devices, const SerialTimings& timings)
    : devices_(std::move(devices)), timings_(timings) {
  // With nothing to listen to, neither eventfd nor thread is made, and take returns at once.
  if (devices_.empty()) return;
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0)
    throw posix::resource_error(_("cannot make the USB serial search's wake-up (eventfd)"), errno);
  thread_ = std::thread([this] { run(); });
}

SerialDiscovery::~SerialDiscovery() {
  if (stop_fd_ < 0) return;
  // After take the thread is already joined, and only the descriptor is left to close. Otherwise
  // the write ends run's poll, and the close must wait for the join because run polls this
  // descriptor.
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  ::close(stop_fd_);
}

SerialDiscovery::Found SerialDiscovery::take() {
  // Blocks until the search has ended, with a ready board, with none left or at its time limit.
  if (thread_.joinable()) thread_.join();
  return std::move(found_);
}

void SerialDiscovery::run() {
  using State = boards::LedBoardLink::State;
  // One limit for all devices, set before they are opened, so time spent opening counts against
  // it.
  const std::int64_t give_up =
      steady_now_ns() +
      std::chrono::duration_cast<std::chrono::nanoseconds>(hello_wait(BoardKind::Either, timings_))
          .count();
  std::vector<std::unique_ptr<SerialBoard>> listened;
  std::vector<std::string> failures;
  for (const auto& [path, choice] : devices_) {
    try {
      listened.push_back(std::make_unique<SerialBoard>(path, choice, timings_));
    } catch (const SetupError& error) {
      // A device that cannot be opened does not end the search; its reason goes into the final
      // message.
      failures.emplace_back(error.what());
    }
  }
  while (!listened.empty()) {
    std::vector<pollfd> fds{{stop_fd_, POLLIN, 0}};
    std::int64_t wake = give_up;
    for (const auto& board : listened) {
      fds.push_back({board->fd(), POLLIN, 0});
      // The link's own times (Firmata listened to once our firmware's time is over).
      if (const auto deadline = board->link().next_deadline_ns()) wake = std::min(wake, *deadline);
    }
    const std::int64_t now = steady_now_ns();
    if (now >= give_up) break;
    // Rounded up so as not to wake just before the deadline: 300,000 ns left gives 1 ms. A
    // deadline already past gives 0.
    const int timeout_ms =
        static_cast<int>((std::max<std::int64_t>(wake - now, 0) + 999'999) / 1'000'000);
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) break;
    // Stopped by the destructor, so neither a board nor a reason is stored.
    if (fds[0].revents != 0) return;
    // Backwards, so that erasing entry i shifts only entries already visited. Every board is
    // served, not just those with input, since a link's deadline may have come.
    for (std::size_t i = listened.size(); i-- > 0;) {
      SerialBoard& board = *listened[i];
      try {
        board.serve();
        if (board.link().state() == State::Ready) {
          // This leaves a null entry in listened, so the search must return without using the list
          // again.
          found_.board = std::move(listened[i]);
          return;
        }
        // A micro:bit whose MicroPython did not answer is given up on as one refused.
        if (board.link().state() != State::Refused && board.link().state() != State::Silent)
          continue;
        failures.push_back(refusal_of(board));
      } catch (const SetupError& error) {
        failures.emplace_back(error.what());
      }
      listened.erase(listened.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // Still listed when the time ran out or poll failed: these were neither ready nor given up on.
  for (const auto& board : listened) {
    failures.push_back(translation::fill(_("%s is silent"), {board->path()}));
  }
  found_.why_none =
      translation::fill(_("no LED firmware or Firmata said hello (%s)"), {list_of(failures)});
}

}  // namespace pelimora::leds
