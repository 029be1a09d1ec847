/*
 * Firmware of the USB LED module: an Arduino Uno or Nano (ATmega328P at 16 MHz) with eight LEDs,
 * LED k on Arduino pin D(2+k): D2..D7 are PD2..PD7, D8 and D9 are PB0 and PB1. The on-board LED
 * (D13) blinks once at start and at each frame error. All LEDs are off at reset.
 *
 * The serial protocol (version 2) is told byte by byte in README.md beside this file. In short:
 * the host sends four-byte frames whose bytes are all below 0x20, a byte from 0x10 up starting a
 * frame; the board answers each LED write with ACK (0x06) and says its hello line at start, when
 * probed and when its wiring is set. Bytes below 0x20 are no command of the boards' boot
 * loaders, which a reset hands the line to: nothing the host sends can reach the flash.
 */
#include <avr/eeprom.h>
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <stdint.h>

#define FIRMWARE_VERSION "2"
#define PROTOCOL_VERSION "2"

/* 16 MHz / (8 * (16 + 1)) = 117647 baud with the double-speed bit: 2.1 % above 115200. */
#define BAUD_DIVISOR 16

#define FRAME_START 0x10
#define COMMAND_LED_WRITE 0x0
#define COMMAND_PROBE 0x1
#define COMMAND_ACTIVE_HIGH 0x2
#define COMMAND_ACTIVE_LOW 0x3
#define ACK 0x06

/* The wiring, kept in the EEPROM's first byte: erased (0xFF) or anything else but this value is
 * active-high (LEDs to ground). */
#define EEPROM_ACTIVE_LOW 0x01
static uint8_t* const wiring_address = (uint8_t*)0;

/* Timer 1 counts at 16 MHz / 1024; a blink lasts 100 ms. */
#define BLINK_TICKS 1563
#define ON_BOARD_LED _BV(PB5)

static uint8_t active_low;

/* Bytes received by the interrupt, taken by the main loop: a hello line (about 40 bytes at the
 * line's speed) does not make the receiver drop what comes meanwhile. */
#define RECEIVED_SIZE 64
static volatile uint8_t received[RECEIVED_SIZE];
static volatile uint8_t received_head;
static volatile uint8_t received_tail;
static volatile uint8_t blink_over;

ISR(USART_RX_vect) {
  const uint8_t byte = UDR0;
  const uint8_t next = (uint8_t)((received_head + 1) % RECEIVED_SIZE);
  if (next != received_tail) {
    received[received_head] = byte;
    received_head = next;
  }
}

/* Only wakes the main loop, which switches the on-board LED off: every write of PORTB is the main
 * loop's, so an LED write's read of PORTB is never undone. */
ISR(TIMER1_COMPA_vect) {
  TCCR1B = 0;
  blink_over = 1;
}

static void blink(void) {
  PORTB |= ON_BOARD_LED;
  TCNT1 = 0;
  TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10);
}

static void send(uint8_t byte) {
  while (!(UCSR0A & _BV(UDRE0))) {
  }
  UDR0 = byte;
}

static void send_text(const char* text) {
  for (; *text != '\0'; ++text) send((uint8_t)*text);
}

static void send_hello(void) {
  send_text("pelimora-leds " PROTOCOL_VERSION " firmware " FIRMWARE_VERSION " ");
  send_text(active_low ? "active-low\r\n" : "active-high\r\n");
}

/* The eight pins at once, as near as two ports allow: both registers are worked out first, then
 * written by two OUT instructions in a row, one cycle (62.5 ns) apart, with interrupts off for
 * those two only. */
static void show(uint8_t value) {
  if (active_low) value = (uint8_t)~value;
  const uint8_t d = (uint8_t)((PORTD & 0x03) | (uint8_t)(value << 2));
  const uint8_t b = (uint8_t)((PORTB & 0xFC) | (value >> 6));
  uint8_t saved;
  __asm__ __volatile__(
      "in %[saved], __SREG__\n\t"
      "cli\n\t"
      "out %[port_d], %[d]\n\t"
      "out %[port_b], %[b]\n\t"
      "out __SREG__, %[saved]"
      : [saved] "=&r"(saved)
      : [port_d] "I"(_SFR_IO_ADDR(PORTD)), [port_b] "I"(_SFR_IO_ADDR(PORTB)), [d] "r"(d),
        [b] "r"(b)
      : "memory");
}

/* CRC-4 (x^4 + x + 1, initial value 0) of the three nibbles before the check. */
static uint8_t check_of(const uint8_t* nibbles) {
  uint8_t crc = 0;
  for (uint8_t i = 0; i < 3; ++i) {
    crc ^= nibbles[i];
    for (uint8_t bit = 0; bit < 4; ++bit)
      crc = (uint8_t)((crc & 0x08) ? ((crc << 1) ^ 0x03) & 0x0F : (crc << 1) & 0x0F);
  }
  return crc;
}

/* Waits in idle sleep (the UART and the timer keep running) until a byte has come, switching the
 * on-board LED off when its blink is over, and returns the byte. */
static uint8_t next_byte(void) {
  for (;;) {
    cli();
    if (blink_over) {
      blink_over = 0;
      PORTB &= (uint8_t)~ON_BOARD_LED;
    }
    if (received_head != received_tail) break;
    sleep_enable();
    sei(); /* the instruction after sei runs before any interrupt: no wake-up is missed */
    sleep_cpu();
    sleep_disable();
  }
  sei();
  const uint8_t byte = received[received_tail];
  received_tail = (uint8_t)((received_tail + 1) % RECEIVED_SIZE);
  return byte;
}

static void set_wiring(uint8_t low) {
  eeprom_update_byte(wiring_address, low ? EEPROM_ACTIVE_LOW : 0xFF);
  active_low = low;
}

static void obey(uint8_t command, uint8_t data) {
  switch (command) {
    case COMMAND_LED_WRITE:
      show(data);
      send(ACK);
      return;
    case COMMAND_PROBE:
      if (data != 0) break;
      send_hello();
      return;
    case COMMAND_ACTIVE_HIGH:
    case COMMAND_ACTIVE_LOW:
      if (data == 0) {
        set_wiring(command == COMMAND_ACTIVE_LOW);
        show(0);
        send_hello();
        return;
      }
      break;
  }
  blink();
}

int main(void) {
  /* A watchdog reset leaves the watchdog on; the boot loaders switch it off, this in case. */
  MCUSR = 0;
  wdt_disable();
  active_low = eeprom_read_byte(wiring_address) == EEPROM_ACTIVE_LOW;
  /* A boot loader may leave pins as outputs: only the eight LED pins and D13 are, LEDs off. */
  PORTD = active_low ? 0xFC : 0;
  PORTB = active_low ? 0x03 : 0;
  DDRD = 0xFC;
  DDRB = 0x03 | ON_BOARD_LED;

  /* The double-speed bit before the divisor: simavr derives its byte time when the divisor is
   * written. */
  UCSR0A = _BV(U2X0);
  UBRR0 = BAUD_DIVISOR;
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
  UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
  TCCR1A = 0;
  OCR1A = BLINK_TICKS;
  TIMSK1 = _BV(OCIE1A);
  SMCR = 0; /* idle sleep, in which the UART and the timer keep running */
  sei();
  blink();
  send_hello();

  uint8_t frame[4];
  uint8_t length = 0; /* bytes of the frame in progress; 0: none started */
  for (;;) {
    const uint8_t byte = next_byte();
    if (byte >= 0x20) {
      /* No host sends it: noise, or a program that took the wrong port. */
      if (length != 0) blink();
      length = 0;
    } else if (byte & FRAME_START) {
      if (length != 0) blink(); /* a frame cut short */
      frame[0] = byte & 0x0F;
      length = 1;
    } else if (length != 0) {
      frame[length++] = byte;
      if (length < 4) continue;
      length = 0;
      if (frame[3] == check_of(frame)) {
        obey(frame[0], (uint8_t)((frame[1] << 4) | frame[2]));
      } else {
        blink();
      }
    }
  }
}
