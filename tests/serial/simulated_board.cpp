#include "simulated_board.hpp"

#include <avr_eeprom.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <avr_watchdog.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_regbit.h>
#include <sim_time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/boards/intel_hex.hpp"

namespace pelimora::serial_test {
namespace {

constexpr std::uint32_t kFrequency = 16'000'000;
// ATmega328P data-space addresses of the port registers.
constexpr std::uint16_t kDdrB = 0x24, kPortB = 0x25, kDdrD = 0x2A, kPortD = 0x2B;
constexpr std::uint16_t kWdtcsr = 0x60;
constexpr std::uint16_t kUcsr0a = 0xC0, kUbrr0l = 0xC4, kUbrr0h = 0xC5;
constexpr std::uint8_t kDoubleSpeed = 1u << 1;     // U2X0 in UCSR0A
constexpr std::uint8_t kWatchdogPrescaler = 0x27;  // WDP3 (bit 5), WDP2..WDP0
constexpr std::uint8_t kWatchdogOn = 0x48;         // WDIE, WDE
constexpr std::uint8_t kOnBoardLedBit = 1u << 5;   // PB5, Arduino pin D13

// simavr's sleep callback has no parameter for its caller: each simulated CPU finds its board.
std::map<avr_t*, SimulatedBoard*>& boards() {
  static std::map<avr_t*, SimulatedBoard*> by_cpu;
  return by_cpu;
}

std::uint32_t hex_value(const std::string& text, std::size_t at, std::size_t digits) {
  return static_cast<std::uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
}

struct HexRecord {
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
};

// The data records of an Intel HEX file, with segment and linear extended addresses (start
// addresses are not the flash's).
std::vector<HexRecord> read_hex(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read the Intel HEX file " + path);
  const auto bad = [&](int line) {
    return std::runtime_error(path + ":" + std::to_string(line) + ": not an Intel HEX record");
  };
  std::vector<HexRecord> records;
  std::uint32_t base = 0;
  std::string record;
  for (int line = 1; std::getline(file, record); ++line) {
    if (!record.empty() && record.back() == '\r') record.pop_back();
    if (record.empty()) continue;
    if (record[0] != ':' || record.size() < 11 || record.size() % 2 == 0) throw bad(line);
    std::vector<std::uint8_t> bytes;
    try {
      for (std::size_t at = 1; at < record.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(hex_value(record, at, 2)));
    } catch (const std::logic_error&) {
      throw bad(line);
    }
    const std::size_t count = bytes[0];
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
    if (bytes.size() != count + 5 || sum != 0) throw bad(line);
    const auto offset = static_cast<std::uint32_t>((bytes[1] << 8) | bytes[2]);
    const std::uint8_t* data = bytes.data() + 4;
    switch (bytes[3]) {
      case 0x00:
        records.push_back({base + offset, std::vector<std::uint8_t>(data, data + count)});
        break;
      case 0x01:
        return records;
      case 0x02:
        base = static_cast<std::uint32_t>((data[0] << 8) | data[1]) << 4;
        break;
      case 0x04:
        base = static_cast<std::uint32_t>((data[0] << 8) | data[1]) << 16;
        break;
      default:
        break;
    }
  }
  return records;
}

std::string hex_byte(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// The bytes of `records` at addresses that `outside` holds, as "N bytes ..., from A to B"; empty
// when there are none.
std::string stray_bytes(const std::vector<HexRecord>& records,
                        const std::function<bool(std::uint32_t)>& outside,
                        const std::string& where) {
  std::size_t count = 0;
  std::uint32_t lowest = UINT32_MAX, highest = 0;
  for (const HexRecord& record : records) {
    for (std::uint32_t at = record.address; at < record.address + record.bytes.size(); ++at) {
      if (!outside(at)) continue;
      ++count;
      lowest = std::min(lowest, at);
      highest = std::max(highest, at);
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + (count == 1 ? " byte " : " bytes ") + where + ", from " +
         boards::hex_address(lowest) + " to " + boards::hex_address(highest);
}

// Copies the HEX file into the flash if every byte lies in [first, end) of it, as a programmer
// would; throws saying which bytes do not (`section` names that range).
void load_hex(avr_t* avr, const std::string& path, std::uint32_t first, std::uint32_t end,
              const std::string& section) {
  const std::vector<HexRecord> records = read_hex(path);
  const std::uint32_t size = avr->flashend + 1;
  const std::string past = stray_bytes(
      records, [&](std::uint32_t at) { return at >= size; },
      "past the end of the " + std::to_string(size / 1024) + " KiB flash");
  if (!past.empty()) throw std::runtime_error(path + ": " + past);
  const std::string stray = stray_bytes(
      records, [&](std::uint32_t at) { return at < first || at >= end; }, section);
  if (!stray.empty()) throw std::runtime_error(path + ": " + stray);
  for (const HexRecord& record : records)
    std::copy(record.bytes.begin(), record.bytes.end(), avr->flash + record.address);
}

// Bytes sent back to back at `sent` baud (a start bit, eight data bits from the lowest, a stop
// bit), as a UART at `read` baud reads them: from each falling edge, a bit at the middle of each
// of its own bit times; a byte whose stop bit is low is taken all the same, as the boot loaders
// do not look at framing errors.
std::string sampled_at(const std::string& bytes, std::int64_t sent, std::int64_t read) {
  const auto level = [&](std::int64_t bit) {
    if (bit < 0 || bit >= static_cast<std::int64_t>(bytes.size()) * 10) return true;
    const std::int64_t in_byte = bit % 10;
    if (in_byte == 0) return false;
    if (in_byte == 9) return true;
    return ((static_cast<unsigned char>(bytes[static_cast<std::size_t>(bit / 10)]) >>
             (in_byte - 1)) &
            1) != 0;
  };
  // Times in units of 1 / (sent * read) seconds: a sent bit lasts `read`, a read bit `sent`.
  const auto level_at = [&](std::int64_t time) { return level(time / read); };
  const std::int64_t end = static_cast<std::int64_t>(bytes.size()) * 10 * read;
  std::string heard;
  std::int64_t time = 0;
  while (time < end) {
    // The next falling edge is at a boundary of the sent bits.
    std::int64_t bit = (time + read - 1) / read;
    while (bit * read < end && !(level(bit - 1) && !level(bit))) ++bit;
    if (bit * read >= end) break;
    const std::int64_t start = bit * read;
    if (level_at(start + sent / 2)) {
      time = start + 1;  // a glitch, not a start bit
      continue;
    }
    unsigned byte = 0;
    for (std::int64_t data = 0; data < 8; ++data)
      byte |= (level_at(start + sent * (1 + data) + sent / 2) ? 1u : 0u) << data;
    heard += static_cast<char>(byte);
    time = start + sent * 9 + sent / 2;
  }
  return heard;
}

// Whether two UARTs at these speeds read each other: within 5 %, as real ones do.
bool speeds_match(std::uint32_t a, std::uint32_t b) {
  return a * 20ull < b * 21ull && b * 20ull < a * 21ull;
}

}  // namespace

SimulatedBoard::SimulatedBoard(std::uint32_t baud) {
  avr_ = avr_make_mcu_by_name("atmega328p");
  if (avr_ == nullptr) throw std::runtime_error("simavr has no atmega328p");
  avr_init(avr_);
  avr_->frequency = kFrequency;
  set_host_baud(baud);
}

void SimulatedBoard::set_host_baud(std::uint32_t baud) {
  host_baud_ = baud;
  // Ten bits a byte: start, eight data bits, stop.
  if (baud != 0) byte_cycles_ = 10ull * kFrequency / baud;
}

std::uint32_t SimulatedBoard::uart_baud() const {
  if (avr_->data[kUbrr0l] == 0 && avr_->data[kUbrr0h] == 0) return 0;
  const std::uint32_t divisor = ((avr_->data[kUbrr0h] & 0x0Fu) << 8 | avr_->data[kUbrr0l]) + 1;
  return kFrequency / (((avr_->data[kUcsr0a] & kDoubleSpeed) != 0 ? 8 : 16) * divisor);
}

SimulatedBoard::SimulatedBoard(const std::string& elf_path) : SimulatedBoard(kFirmwareBaud) {
  elf_firmware_t firmware{};
  if (elf_read_firmware(elf_path.c_str(), &firmware) != 0) {
    avr_terminate(avr_);
    throw std::runtime_error("cannot read the firmware " + elf_path);
  }
  firmware.frequency = kFrequency;
  avr_load_firmware(avr_, &firmware);
  avr_->frequency = kFrequency;
  connect();
}

SimulatedBoard::SimulatedBoard(const BoardFlash& flash) : SimulatedBoard(flash.baud) {
  try {
    const std::uint32_t size = avr_->flashend + 1;
    if (flash.boot_section_bytes == 0 || flash.boot_section_bytes >= size)
      throw std::runtime_error("no boot section of " + std::to_string(flash.boot_section_bytes) +
                               " bytes in the flash");
    boot_start_ = size - flash.boot_section_bytes;
    const std::string section = "the " + std::to_string(flash.boot_section_bytes) +
                                "-byte boot section (" + boards::hex_address(boot_start_) + " to " +
                                boards::hex_address(size - 1) + ")";
    load_hex(avr_, flash.boot_loader_hex, boot_start_, size, "outside " + section);
    if (!flash.firmware_hex.empty())
      load_hex(avr_, flash.firmware_hex, 0, boot_start_, "in " + section);
    // BOOTRST programmed: every reset starts the boot section.
    avr_->reset_pc = boot_start_;
  } catch (...) {
    avr_terminate(avr_);
    throw;
  }
  // Jumps anywhere in the flash are the board's own.
  avr_->codeend = avr_->flashend;
  avr_reset(avr_);
  avr_regbit_set(avr_, avr_->reset_flags.porf);
  connect();
}

void SimulatedBoard::connect() {
  boards()[avr_] = this;
  avr_->sleep = &SimulatedBoard::sleep;
  core_reset_ = avr_->reset;
  avr_->reset = &SimulatedBoard::core_reset;
  // No console echo of the UART and no pauses when the firmware polls its status.
  std::uint32_t flags = 0;
  avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
  uart_input_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
  avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                          &SimulatedBoard::output_byte, this);
  // Every write of the ports, not only those that change them.
  avr_irq_t* portb = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_REG_PORT);
  portb->flags &= static_cast<std::uint8_t>(~IRQ_FLAG_FILTERED);
  avr_irq_register_notify(portb, &SimulatedBoard::portb_written, this);
  avr_irq_t* portd = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_REG_PORT);
  portd->flags &= static_cast<std::uint8_t>(~IRQ_FLAG_FILTERED);
  avr_irq_register_notify(portd, &SimulatedBoard::portd_written, this);
  last_cycle_ = avr_->cycle;
}

SimulatedBoard::~SimulatedBoard() {
  boards().erase(avr_);
  avr_terminate(avr_);
}

void SimulatedBoard::reset() {
  avr_reset(avr_);
  avr_regbit_set(avr_, avr_->reset_flags.extrf);
  // The byte being received is lost with the UART's state.
  if (delivering_ && !line_.empty()) line_.pop_front();
  reset_seen_ = false;
  after_reset();
}

void SimulatedBoard::after_reset() {
  if (avr_->cycle < last_cycle_) cycles_before_ += last_cycle_;
  last_cycle_ = avr_->cycle;
  delivering_ = false;
  next_start_ = 0;
  schedule_delivery();
  if (wake_cycles_ != 0) avr_cycle_timer_register(avr_, wake_cycles_, &SimulatedBoard::wake, this);
}

void SimulatedBoard::wake_every(std::int64_t ns) {
  wake_cycles_ = static_cast<std::uint64_t>(ns) * kFrequency / 1'000'000'000ull;
  avr_cycle_timer_register(avr_, wake_cycles_, &SimulatedBoard::wake, this);
}

std::uint64_t SimulatedBoard::wake(avr_t*, std::uint64_t when, void* self) {
  return when + static_cast<SimulatedBoard*>(self)->wake_cycles_;
}

void SimulatedBoard::clear_line() {
  line_.clear();
  output_.clear();
}

void SimulatedBoard::send(const std::string& bytes) {
  const std::uint32_t uart = uart_baud();
  if (host_baud_ == 0) return;  // a speed that the UART cannot be set to: nothing it can read
  const std::string heard =
      uart == 0 || speeds_match(host_baud_, uart) ? bytes : sampled_at(bytes, host_baud_, uart);
  line_.insert(line_.end(), heard.begin(), heard.end());
  schedule_delivery();
}

// A byte raised into simavr's UART starts on the line: simavr gives it a byte time before the
// firmware sees it. The next one starts a byte time after it.
void SimulatedBoard::schedule_delivery() {
  if (delivering_ || line_.empty()) return;
  delivering_ = true;
  const std::uint64_t now = avr_->cycle;
  avr_cycle_timer_register(avr_, next_start_ > now ? next_start_ - now : 1,
                           &SimulatedBoard::deliver, this);
}

std::uint64_t SimulatedBoard::deliver(avr_t*, std::uint64_t when, void* self) {
  auto& board = *static_cast<SimulatedBoard*>(self);
  if (board.line_.empty()) {
    board.delivering_ = false;
    return 0;
  }
  avr_raise_irq(board.uart_input_, board.line_.front());
  board.line_.pop_front();
  board.next_start_ = when + board.byte_cycles_;
  if (board.line_.empty()) {
    board.delivering_ = false;
    return 0;
  }
  return when + board.byte_cycles_;
}

void SimulatedBoard::output_byte(avr_irq_t*, std::uint32_t value, void* self) {
  static_cast<SimulatedBoard*>(self)->output_ += static_cast<char>(value);
}

void SimulatedBoard::portb_written(avr_irq_t*, std::uint32_t value, void* self) {
  auto& board = *static_cast<SimulatedBoard*>(self);
  const auto port_b = static_cast<std::uint8_t>(value);
  if (board.port_written_) board.port_written_(kPortB, port_b);
  // Only an LED write writes PORTD first; the on-board LED's blinks write PORTB alone.
  if (!std::exchange(board.port_d_written_, false)) return;
  const std::uint8_t sample = board.pins_with(port_b);
  board.samples_.push_back(sample);
  if (board.sampled_) board.sampled_(sample);
}

void SimulatedBoard::portd_written(avr_irq_t*, std::uint32_t value, void* self) {
  auto& board = *static_cast<SimulatedBoard*>(self);
  board.port_d_written_ = true;
  if (board.port_written_) board.port_written_(kPortD, static_cast<std::uint8_t>(value));
}

void SimulatedBoard::core_reset(avr_t* avr) {
  const auto found = boards().find(avr);
  if (found == boards().end()) return;
  if (found->second->core_reset_) found->second->core_reset_(avr);
  found->second->reset_seen_ = true;
}

void SimulatedBoard::sleep(avr_t* avr, std::uint64_t cycles) {
  const auto found = boards().find(avr);
  if (found == boards().end() || !found->second->pace_) return;
  found->second->pace_(static_cast<std::int64_t>(avr_cycles_to_nsec(avr, cycles)));
}

void SimulatedBoard::step() {
  if (crashed()) {
    throw CrashedCpu("the simulated CPU has crashed at " + boards::hex_address(pc()) + ", " +
                     std::to_string(now_ns() / 1'000'000) + " ms after the board was made");
  }
  const bool in_boot_loader = boot_start_ != 0 && avr_->pc >= boot_start_;
  avr_run(avr_);
  // simavr takes an erased word (FF FF) for an invalid instruction; a real chip runs through
  // erased flash up to the boot section, as after an erased board's boot loader hands over.
  if (avr_->state == cpu_Crashed && boot_start_ != 0 && avr_->pc < boot_start_ &&
      std::all_of(avr_->flash + avr_->pc, avr_->flash + boot_start_,
                  [](std::uint8_t byte) { return byte == 0xFF; })) {
    avr_->cycle += (boot_start_ - avr_->pc) / 2;
    avr_->pc = boot_start_;
    avr_->state = cpu_Running;
  }
  // The watchdog's reset, inside the step, dropped the simulator's timers.
  if (std::exchange(reset_seen_, false)) {
    after_reset();
    own_resets_ns_.push_back(now_ns());
  } else if (in_boot_loader && avr_->pc < boot_start_) {
    hand_overs_.push_back({avr_->pc, (avr_->data[kWdtcsr] & kWatchdogOn) != 0, now_ns()});
  }
  last_cycle_ = avr_->cycle;
  // simavr 1.6 keeps the watchdog's running period when only its prescaler changes, as the boot
  // loaders' "reset in 16 ms" does: the period is started again at the new length.
  const std::uint8_t control = avr_->data[kWdtcsr];
  if (((control ^ watchdog_control_) & kWatchdogPrescaler) != 0 && (control & kWatchdogOn) != 0)
    avr_ioctl(avr_, AVR_IOCTL_WATCHDOG_RESET, nullptr);
  watchdog_control_ = control;
}

bool SimulatedBoard::run_until(const std::function<bool()>& done, std::int64_t most_ns) {
  const std::int64_t end = now_ns() + most_ns;
  while (!done()) {
    if (now_ns() >= end) return false;
    step();
  }
  return true;
}

std::string SimulatedBoard::take_output() {
  std::string taken;
  taken.swap(output_);
  const std::uint32_t uart = uart_baud();
  if (host_baud_ == 0) return "";
  if (taken.empty() || uart == 0 || speeds_match(host_baud_, uart)) return taken;
  return sampled_at(taken, uart, host_baud_);
}

std::uint8_t SimulatedBoard::pins() const {
  return pins_with(avr_->data[kPortB]);
}

bool SimulatedBoard::on_board_led() const {
  return (avr_->data[kPortB] & avr_->data[kDdrB] & kOnBoardLedBit) != 0;
}

std::uint8_t SimulatedBoard::pins_with(std::uint8_t port_b) const {
  const std::uint8_t d = avr_->data[kPortD] & avr_->data[kDdrD];
  const std::uint8_t b = port_b & avr_->data[kDdrB];
  return static_cast<std::uint8_t>((d >> 2) | ((b & 0x03) << 6));
}

std::uint64_t SimulatedBoard::cycles() const {
  return cycles_before_ + avr_->cycle;
}

std::int64_t SimulatedBoard::now_ns() const {
  return static_cast<std::int64_t>(avr_cycles_to_nsec(avr_, cycles()));
}

bool SimulatedBoard::crashed() const {
  return avr_->state == cpu_Crashed || avr_->state == cpu_Done;
}

Flash SimulatedBoard::flash() const {
  return std::vector<std::uint8_t>(avr_->flash, avr_->flash + avr_->flashend + 1);
}

std::vector<std::uint8_t> SimulatedBoard::eeprom() const {
  avr_eeprom_desc_t desc{};
  desc.size = avr_->e2end + 1;
  // simavr answers -1 even where it points desc.ee at the EEPROM: the pointer tells.
  avr_ioctl(avr_, AVR_IOCTL_EEPROM_GET, &desc);
  if (desc.ee == nullptr) throw std::runtime_error("simavr has no EEPROM for this board");
  return std::vector<std::uint8_t>(desc.ee, desc.ee + desc.size);
}

std::uint32_t SimulatedBoard::reset_address() const {
  return avr_->reset_pc;
}

std::uint32_t SimulatedBoard::pc() const {
  return avr_->pc;
}

std::string flash_difference(const Flash& before, const Flash& after) {
  if (before.size() != after.size()) return "its size changed";
  constexpr int kRangesShown = 4;
  constexpr std::size_t kBytesShown = 8;
  std::string text;
  int ranges = 0;
  for (std::size_t at = 0; at < before.size();) {
    if (before[at] == after[at]) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < before.size() && before[end] != after[end]) ++end;
    if (ranges++ < kRangesShown) {
      std::string was, now;
      for (std::size_t i = at; i < end && i < at + kBytesShown; ++i) {
        was += " " + hex_byte(before[i]);
        now += " " + hex_byte(after[i]);
      }
      text += (text.empty() ? "" : "; ") + boards::hex_address(at) + " to " +
              boards::hex_address(end - 1) + " (" + std::to_string(end - at) + " bytes, was" + was +
              (end - at > kBytesShown ? " …" : "") + ", now" + now +
              (end - at > kBytesShown ? " …" : "") + ")";
    }
    at = end;
  }
  if (ranges == 0) return "unchanged";
  if (ranges > kRangesShown) text += "; and " + std::to_string(ranges - kRangesShown) + " more";
  return text;
}

}  // namespace pelimora::serial_test
