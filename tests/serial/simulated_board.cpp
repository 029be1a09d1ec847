#include "simulated_board.hpp"

#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_time.h>

#include <map>
#include <stdexcept>

namespace pelimora::serial_test {
namespace {

constexpr std::uint32_t kFrequency = 16'000'000;
// 115200 baud, ten bits a byte (start, eight data bits, stop).
constexpr std::uint64_t kByteNs = 10 * 1'000'000'000ull / 115'200;
// ATmega328P data-space addresses of the port registers.
constexpr std::uint16_t kDdrB = 0x24, kPortB = 0x25, kDdrD = 0x2A, kPortD = 0x2B;

// simavr's sleep callback has no parameter for its caller: each simulated CPU finds its board.
std::map<avr_t*, SimulatedBoard*>& boards() {
  static std::map<avr_t*, SimulatedBoard*> by_cpu;
  return by_cpu;
}

}  // namespace

SimulatedBoard::SimulatedBoard(const std::string& elf_path) {
  elf_firmware_t firmware{};
  if (elf_read_firmware(elf_path.c_str(), &firmware) != 0)
    throw std::runtime_error("cannot read the firmware " + elf_path);
  firmware.frequency = kFrequency;
  avr_ = avr_make_mcu_by_name("atmega328p");
  if (avr_ == nullptr) throw std::runtime_error("simavr has no atmega328p");
  avr_init(avr_);
  avr_load_firmware(avr_, &firmware);
  avr_->frequency = kFrequency;
  boards()[avr_] = this;
  avr_->sleep = &SimulatedBoard::sleep;
  byte_cycles_ = kByteNs * kFrequency / 1'000'000'000ull;

  // No console echo of the UART and no pauses when the firmware polls its status.
  std::uint32_t flags = 0;
  avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
  uart_input_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
  avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                          &SimulatedBoard::output_byte, this);
  // Every write of PORTB, not only those that change it.
  avr_irq_t* portb = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_REG_PORT);
  portb->flags &= static_cast<std::uint8_t>(~IRQ_FLAG_FILTERED);
  avr_irq_register_notify(portb, &SimulatedBoard::portb_written, this);
}

SimulatedBoard::~SimulatedBoard() {
  boards().erase(avr_);
  avr_terminate(avr_);
}

void SimulatedBoard::reset() {
  avr_reset(avr_);
  line_.clear();
  delivering_ = false;
  next_start_ = 0;
  output_.clear();
}

void SimulatedBoard::send(const std::string& bytes) {
  line_.insert(line_.end(), bytes.begin(), bytes.end());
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
  const std::uint8_t sample = board.pins_with(static_cast<std::uint8_t>(value));
  board.samples_.push_back(sample);
  if (board.sampled_) board.sampled_(sample);
}

void SimulatedBoard::sleep(avr_t* avr, std::uint64_t cycles) {
  const auto found = boards().find(avr);
  if (found == boards().end() || !found->second->pace_) return;
  found->second->pace_(static_cast<std::int64_t>(avr_cycles_to_nsec(avr, cycles)));
}

void SimulatedBoard::step() {
  avr_run(avr_);
}

bool SimulatedBoard::run_until(const std::function<bool()>& done, std::int64_t most_ns) {
  const std::int64_t end = now_ns() + most_ns;
  while (!done()) {
    if (now_ns() >= end || crashed()) return false;
    step();
  }
  return true;
}

std::string SimulatedBoard::take_output() {
  std::string taken;
  taken.swap(output_);
  return taken;
}

std::uint8_t SimulatedBoard::pins() const {
  return pins_with(avr_->data[kPortB]);
}

std::uint8_t SimulatedBoard::pins_with(std::uint8_t port_b) const {
  const std::uint8_t d = avr_->data[kPortD] & avr_->data[kDdrD];
  const std::uint8_t b = port_b & avr_->data[kDdrB];
  return static_cast<std::uint8_t>((d >> 2) | ((b & 0x03) << 6));
}

std::int64_t SimulatedBoard::now_ns() const {
  return static_cast<std::int64_t>(avr_cycles_to_nsec(avr_, avr_->cycle));
}

bool SimulatedBoard::crashed() const {
  return avr_->state == cpu_Crashed || avr_->state == cpu_Done;
}

}  // namespace pelimora::serial_test
