/*
 * Firmware of the USB LED module: an Arduino Uno or Nano (ATmega328P at 16 MHz) with eight LEDs,
 * LED k on Arduino pin D(2+k): D2..D7 are PD2..PD7, D8 and D9 are PB0 and PB1. All LEDs are off
 * at reset.
 *
 * Serial line: 115200 baud, 8 data bits, no parity, one stop bit, no flow control.
 *
 * Protocol, version 1. The host sends frames of three bytes:
 *
 *   byte 0  command, 0x80 to 0xFF:  0xA0 | (v >> 7)  LED write of the value v (0 to 255)
 *                                   0xA2             hello request
 *   byte 1  data, 0x00 to 0x7F:     v & 0x7F for an LED write, 0x00 for the hello request
 *   byte 2  check, 0x00 to 0x7F:    ~(byte 0 ^ byte 1) & 0x7F
 *
 * Only the command byte has its top bit set, so the board finds the start of a frame in any
 * stream: a byte from 0x80 up always starts a new frame (a frame cut short is dropped), a byte
 * below 0x80 outside a frame is ignored, and a frame with a wrong check or an unknown command is
 * ignored. Text, such as the AT commands that modem managers send to new serial ports, has no
 * byte from 0x80 up and is ignored as a whole.
 *
 * The board sends:
 *
 *   "pelimora-leds 1\r\n"  the hello line, with the protocol version, at reset and in answer to
 *                          a hello request
 *   0x06 (ACK)             once the LEDs show the value of an LED write frame
 *
 * The acknowledgement is the host's flow control: it keeps at most a couple of frames in flight,
 * so the LEDs follow the latest value at the speed of the line and never lag behind a queue.
 *
 * An LED write sets PORTD first, then PORTB: once PORTB is written, the eight pins show the
 * value.
 */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdint.h>

/* 16 MHz / (8 * (16 + 1)) = 117647 baud with the double-speed bit: 2.1 % above 115200. */
#define BAUD_DIVISOR 16

#define COMMAND_LED_WRITE 0xA0
#define COMMAND_HELLO 0xA2
#define ACK 0x06

static const char hello_line[] = "pelimora-leds 1\r\n";

/* Bytes received by the interrupt, taken by the main loop: a hello line (17 bytes at the line's
 * speed) does not make the receiver drop what comes meanwhile. */
#define RECEIVED_SIZE 64
static volatile uint8_t received[RECEIVED_SIZE];
static volatile uint8_t received_head;
static volatile uint8_t received_tail;

ISR(USART_RX_vect) {
  const uint8_t byte = UDR0;
  const uint8_t next = (uint8_t)((received_head + 1) % RECEIVED_SIZE);
  if (next != received_tail) {
    received[received_head] = byte;
    received_head = next;
  }
}

static void send(uint8_t byte) {
  while (!(UCSR0A & _BV(UDRE0))) {
  }
  UDR0 = byte;
}

static void send_hello(void) {
  for (const char* c = hello_line; *c != '\0'; ++c) send((uint8_t)*c);
}

static void show(uint8_t value) {
  PORTD = (uint8_t)((PORTD & 0x03) | (uint8_t)(value << 2));
  PORTB = (uint8_t)((PORTB & 0xFC) | (value >> 6));
}

/* Waits in idle sleep (the UART keeps running) until a byte has come, and returns it. */
static uint8_t next_byte(void) {
  for (;;) {
    cli();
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

static void obey(uint8_t command, uint8_t data) {
  if ((command & 0xFE) == COMMAND_LED_WRITE) {
    show((uint8_t)((command << 7) | data));
    send(ACK);
  } else if (command == COMMAND_HELLO && data == 0) {
    send_hello();
  }
}

int main(void) {
  /* A boot loader may leave pins as outputs (the LED on D13): only the eight LED pins are. */
  PORTD = 0;
  PORTB = 0;
  DDRD = 0xFC;
  DDRB = 0x03;

  /* The double-speed bit before the divisor: simavr derives its byte time when the divisor is
   * written. */
  UCSR0A = _BV(U2X0);
  UBRR0 = BAUD_DIVISOR;
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
  UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
  SMCR = 0; /* idle sleep, in which the UART keeps running */
  sei();
  send_hello();

  uint8_t frame[3];
  uint8_t length = 0; /* bytes of the frame in progress; 0: none started */
  for (;;) {
    const uint8_t byte = next_byte();
    if (byte & 0x80) {
      frame[0] = byte;
      length = 1;
      continue;
    }
    if (length == 0) continue;
    frame[length++] = byte;
    if (length < 3) continue;
    length = 0;
    if (frame[2] == (uint8_t)(~(frame[0] ^ frame[1]) & 0x7F)) obey(frame[0], frame[1]);
  }
}
