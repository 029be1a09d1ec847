#pragma once
// The LED module's firmware running in simavr: an ATmega328P at 16 MHz whose UART receives bytes
// at the speed of a 115200-baud line, with the eight LED pins read back as a byte.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct avr_t;
struct avr_irq_t;

namespace pelimora::serial_test {

class SimulatedBoard {
 public:
  // Loads the firmware ELF file; the board starts at its reset. Throws std::runtime_error.
  explicit SimulatedBoard(const std::string& elf_path);
  ~SimulatedBoard();
  SimulatedBoard(const SimulatedBoard&) = delete;
  SimulatedBoard& operator=(const SimulatedBoard&) = delete;

  // The reset that the host's DTR gives: the firmware starts again, the line is emptied.
  void reset();
  // Bytes that the host sends; they reach the UART one byte time apart.
  void send(const std::string& bytes);
  // Runs one step of the simulation (an instruction, or a sleep until the next event).
  void step();
  // Steps until `done` holds or `most_ns` of simulated time have gone by; true when it held.
  bool run_until(const std::function<bool()>& done, std::int64_t most_ns);
  void run_for(std::int64_t ns) {
    run_until([] { return false; }, ns);
  }

  // What the firmware has sent since the last call.
  std::string take_output();
  bool has_output() const { return !output_.empty(); }
  // The levels of the eight LED pins (D2 to D9) as a byte, LED 0 in bit 0; an input pin reads 0.
  std::uint8_t pins() const;
  // The pins at each write of PORTB, the second register write of an LED write.
  const std::vector<std::uint8_t>& samples() const { return samples_; }
  void clear_samples() { samples_.clear(); }
  // Simulated time since the start, in nanoseconds.
  std::int64_t now_ns() const;
  // Called before each sleep of the simulated CPU with the simulated time it will skip.
  void on_sleep(std::function<void(std::int64_t)> pace) { pace_ = std::move(pace); }
  // Called at each write of PORTB, with the pins as they are then.
  void on_sample(std::function<void(std::uint8_t)> sampled) { sampled_ = std::move(sampled); }
  bool crashed() const;

 private:
  static std::uint64_t deliver(avr_t* avr, std::uint64_t when, void* self);
  static void output_byte(avr_irq_t* irq, std::uint32_t value, void* self);
  static void portb_written(avr_irq_t* irq, std::uint32_t value, void* self);
  static void sleep(avr_t* avr, std::uint64_t cycles);
  void schedule_delivery();
  // The pins with PORTB holding port_b (its write may not have reached the register yet).
  std::uint8_t pins_with(std::uint8_t port_b) const;

  avr_t* avr_ = nullptr;
  avr_irq_t* uart_input_ = nullptr;
  std::uint64_t byte_cycles_ = 0;
  std::deque<std::uint8_t> line_;
  bool delivering_ = false;
  std::uint64_t next_start_ = 0;  // the cycle from which the line is free for the next byte
  std::string output_;
  std::vector<std::uint8_t> samples_;
  std::function<void(std::int64_t)> pace_;
  std::function<void(std::uint8_t)> sampled_;
};

}  // namespace pelimora::serial_test
