#pragma once
// An Arduino Uno or Nano in simavr: an ATmega328P at 16 MHz whose UART receives bytes at the speed
// of its serial line, with the eight LED pins (D2 to D9) and the on-board LED (D13) read back.
//
// A board is made either from the firmware's ELF file alone (it starts at address 0), or as a real
// board is: its flash filled from Intel HEX files, a boot loader in the boot section at the top and
// the firmware from address 0, and the BOOTRST fuse set so that each reset starts the boot
// loader, which hands over to the firmware as it does on the real board. The flash can be read
// back byte for byte, and each hand-over is recorded.

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct avr_t;
struct avr_irq_t;

namespace pelimora::serial_test {

inline constexpr std::uint32_t kFirmwareBaud = 115'200;

using Flash = std::vector<std::uint8_t>;
// Where two flashes differ, as ranges of addresses with their first bytes ("unchanged" if not).
std::string flash_difference(const Flash& before, const Flash& after);

// The flash of a board as it leaves the shop, then the flasher.
struct BoardFlash {
  std::string boot_loader_hex;  // an Intel HEX file; the board starts at its lowest address
  std::string firmware_hex;     // an Intel HEX file loaded from address 0; empty: none (erased)
  // The host's speed, which sets the line's byte time. Bytes between the host and a UART set to
  // another speed (more than 5 % off) are garbled both ways, as that UART and the host sample
  // them.
  std::uint32_t baud = kFirmwareBaud;
  // The boot section that the fuses (BOOTSZ) give, at the top of the flash: the Uno's 512 bytes,
  // or the 2 KiB of the older Nanos' ATmegaBOOT.
  std::uint32_t boot_section_bytes = 512;
};

// Where and how the CPU left the boot section for the application's.
struct HandOver {
  std::uint32_t address;  // a byte address; a boot loader jumps to 0, the reset vector
  bool watchdog_on;       // WDTCSR kept its reset (WDE) or interrupt (WDIE) bit
  std::int64_t at_ns;
};

// The simulated CPU has crashed (an invalid instruction, a jump out of the flash) or stopped for
// good: it cannot step any more.
struct CrashedCpu : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SimulatedBoard {
 public:
  // Loads the firmware ELF file; the board starts at its reset, at address 0. Throws
  // std::runtime_error.
  explicit SimulatedBoard(const std::string& elf_path);
  // Fills the flash from the HEX files (erased bytes are 0xFF); the board starts in its boot
  // loader as after power-on. Throws std::runtime_error naming a file that cannot be read, and
  // one with bytes that a programmer would refuse: the boot loader's outside the boot section,
  // the firmware's in it, or either's past the end of the flash.
  explicit SimulatedBoard(const BoardFlash& flash);
  ~SimulatedBoard();
  SimulatedBoard(const SimulatedBoard&) = delete;
  SimulatedBoard& operator=(const SimulatedBoard&) = delete;

  // An external reset (the reset button, the host's DTR pulse), allowed between any two steps:
  // the CPU starts again at its reset vector with EXTRF in MCUSR, as the boot loaders look for;
  // the byte on the line is lost and the bytes queued after it come on.
  void reset();
  // Throws away the bytes queued on the line and what the board has sent.
  void clear_line();
  // Bytes that the host sends; they reach the UART one byte time apart.
  void send(const std::string& bytes);
  // The host's speed from now on (0: one that no UART reads), which sets the byte time of what
  // it sends and whether the UART reads it right.
  void set_host_baud(std::uint32_t baud);
  // The speed that the UART is set to now (by the boot loader or the firmware); 0 before it is.
  std::uint32_t uart_baud() const;
  // How many bytes wait on the line.
  std::size_t queued() const { return line_.size(); }
  // Runs one step of the simulation (an instruction, or a sleep until the next event). Throws
  // CrashedCpu, saying where, once the CPU has crashed: no loop of steps can spin on it.
  void step();
  // Steps until `done` holds or `most_ns` of simulated time have gone by; true when it held.
  // Throws CrashedCpu.
  bool run_until(const std::function<bool()>& done, std::int64_t most_ns);
  void run_for(std::int64_t ns) {
    run_until([] { return false; }, ns);
  }

  // What the board has sent since the last call, as the host reads it.
  std::string take_output();
  bool has_output() const { return !output_.empty(); }
  // The levels of the eight LED pins (D2 to D9) as a byte, LED 0 in bit 0; an input pin reads 0.
  std::uint8_t pins() const;
  // The level of the on-board LED's pin (D13, PB5); false when it is an input.
  bool on_board_led() const;
  // The pins at each LED write: a write of PORTD, then one of PORTB (alone, PORTB's writes are
  // the on-board LED's).
  const std::vector<std::uint8_t>& samples() const { return samples_; }
  void clear_samples() { samples_.clear(); }
  // Simulated time since the board was made, across resets, in nanoseconds.
  std::int64_t now_ns() const;
  // Bounds each sleep of the simulated CPU to `ns`: simavr skips a sleep's whole time at once,
  // which a board paced to real time would otherwise have run ahead by (up to its blink).
  void wake_every(std::int64_t ns);
  // Called before each sleep of the simulated CPU with the simulated time it will skip.
  void on_sleep(std::function<void(std::int64_t)> pace) { pace_ = std::move(pace); }
  // Called at each LED write, with the pins as they are then.
  void on_sample(std::function<void(std::uint8_t)> sampled) { sampled_ = std::move(sampled); }
  // Called at each write of PORTD or PORTB with the register's address and its new value.
  void on_port_write(std::function<void(std::uint16_t, std::uint8_t)> written) {
    port_written_ = std::move(written);
  }
  bool crashed() const;
  // Each time the CPU went from the boot section to the application section, since the board was
  // made (none without a boot loader).
  const std::vector<HandOver>& hand_overs() const { return hand_overs_; }
  // The simulated times of the resets that the board made itself (its watchdog's).
  const std::vector<std::int64_t>& own_resets_ns() const { return own_resets_ns_; }

  // The whole flash (32 KiB), as a programmer would read it back.
  Flash flash() const;
  // The EEPROM (1 KiB); it keeps its bytes across resets, as the real one does.
  std::vector<std::uint8_t> eeprom() const;
  // Where each reset starts: the boot section's first address, or 0 without a boot loader.
  std::uint32_t reset_address() const;
  // The CPU's program counter, as a byte address.
  std::uint32_t pc() const;
  // Simulated CPU cycles since the board was made.
  std::uint64_t cycles() const;

 private:
  explicit SimulatedBoard(std::uint32_t baud);
  void connect();
  static std::uint64_t deliver(avr_t* avr, std::uint64_t when, void* self);
  static void output_byte(avr_irq_t* irq, std::uint32_t value, void* self);
  static void portb_written(avr_irq_t* irq, std::uint32_t value, void* self);
  static void portd_written(avr_irq_t* irq, std::uint32_t value, void* self);
  static void sleep(avr_t* avr, std::uint64_t cycles);
  static void core_reset(avr_t* avr);
  static std::uint64_t wake(avr_t* avr, std::uint64_t when, void* self);
  void schedule_delivery();
  // After a reset (the host's, or the watchdog's inside a step): the simulator has dropped its
  // timers, and may have started its cycle count again.
  void after_reset();
  // The pins with PORTB holding port_b (its write may not have reached the register yet).
  std::uint8_t pins_with(std::uint8_t port_b) const;

  avr_t* avr_ = nullptr;
  avr_irq_t* uart_input_ = nullptr;
  std::uint64_t byte_cycles_ = 0;
  std::uint32_t host_baud_ = 0;
  std::uint64_t cycles_before_ = 0;       // cycles run before the simulator's count last restarted
  std::uint64_t last_cycle_ = 0;          // the simulator's count after the last step
  std::uint8_t watchdog_control_ = 0;     // WDTCSR after the last step
  bool port_d_written_ = false;           // the last port write was PORTD's
  void (*core_reset_)(avr_t*) = nullptr;  // the simulator's own reset of the CPU's core
  bool reset_seen_ = false;               // a reset happened inside the last step
  std::uint64_t wake_cycles_ = 0;         // 0: sleeps are not bounded
  std::uint32_t boot_start_ = 0;          // 0: no boot loader
  std::vector<HandOver> hand_overs_;
  std::vector<std::int64_t> own_resets_ns_;
  std::deque<std::uint8_t> line_;
  bool delivering_ = false;
  std::uint64_t next_start_ = 0;  // the cycle from which the line is free for the next byte
  std::string output_;
  std::vector<std::uint8_t> samples_;
  std::function<void(std::int64_t)> pace_;
  std::function<void(std::uint8_t)> sampled_;
  std::function<void(std::uint16_t, std::uint8_t)> port_written_;
};

}  // namespace pelimora::serial_test
