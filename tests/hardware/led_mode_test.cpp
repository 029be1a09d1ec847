/*
 * Checks parse_led_mode from both sides. The first test compares the value parsed from each
 * accepted spelling with an expected LedMode, so a wrong kind of mode or a wrong field shows up.
 * The second runs a table of malformed texts, each of which must raise a SetupError whose message
 * holds the given reason.
 */
#include "platform/leds/led_mode.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/leds/led_output.hpp"

namespace pelimora::leds {
namespace {

using ::testing::HasSubstr;

// Neither list is in ascending order, so a parser that sorted the line numbers instead of keeping
// them as given would fail the comparison.
constexpr std::array<unsigned, 8> kPinOrder = {17, 18, 27, 22, 23, 24, 25, 4};
constexpr std::array<unsigned, 8> kReversed = {7, 6, 5, 4, 3, 2, 1, 0};

TEST(LedMode, ReadsEveryMode) {
  EXPECT_EQ(parse_led_mode("auto"), LedMode{AutoMode{}});
  EXPECT_EQ(parse_led_mode("board"), LedMode{BoardMode{}});
  EXPECT_EQ(parse_led_mode("ioport"), LedMode{IoportMode{}});
  EXPECT_EQ(parse_led_mode("ppdev"), LedMode{PpdevMode{}});
  EXPECT_EQ(parse_led_mode("ppdev:/dev/parport1"), LedMode{PpdevMode{"/dev/parport1"}});
  EXPECT_EQ(parse_led_mode("gpio:gpiochip0:17,18,27,22,23,24,25,4"),
            (LedMode{GpioMode{"gpiochip0", kPinOrder, false}}));
  // The chip is expected just as written, with or without /dev/ in front, and the third field
  // turns the last member from false to true.
  EXPECT_EQ(parse_led_mode("gpio:/dev/gpiochip1:7,6,5,4,3,2,1,0:active-low"),
            (LedMode{GpioMode{"/dev/gpiochip1", kReversed, true}}));
  // With no option the wiring is expected to be nullopt, which differs from both ActiveLow and
  // ActiveHigh.
  EXPECT_EQ(parse_led_mode("serial:/dev/ttyACM0"),
            (LedMode{SerialMode{"/dev/ttyACM0", std::nullopt}}));
  EXPECT_EQ(parse_led_mode("serial:/dev/serial/by-id/usb-x-if00,active-low"),
            (LedMode{SerialMode{"/dev/serial/by-id/usb-x-if00", boards::LedWiring::ActiveLow}}));
  EXPECT_EQ(parse_led_mode("serial:/dev/ttyACM0,active-high"),
            (LedMode{SerialMode{"/dev/ttyACM0", boards::LedWiring::ActiveHigh}}));
  EXPECT_EQ(parse_led_mode("microbit:/dev/ttyACM0"),
            (LedMode{MicrobitMode{"/dev/ttyACM0", false}}));
  EXPECT_EQ(parse_led_mode("microbit:/dev/ttyACM1,pins"),
            (LedMode{MicrobitMode{"/dev/ttyACM1", true}}));
  EXPECT_EQ(parse_led_mode("firmata:/dev/ttyACM0"), (LedMode{FirmataMode{"/dev/ttyACM0"}}));
}

TEST(LedMode, RefusesWhatIsNotAModeAndSaysWhy) {
  const struct {
    const char* text;
    // A part of the message is enough, so rows that fail for the same reason share one text.
    const char* why;
  } cases[] = {
      {"", "unknown --leds mode"},
      {"Auto", "unknown --leds mode"},
      {"ppdev:", "unknown --leds mode"},
      {"serial:", "--leds serial: no device named"},
      {"microbit:", "--leds microbit: no device named"},
      {"microbit:,pins", "--leds microbit: no device named"},
      {"serial:,active-low", "--leds serial: no device named"},
      {"firmata:", "--leds firmata: no device named"},
      {"parport", "unknown --leds mode"},
      {"gpio:", "wrong number of fields"},
      {"gpio:gpiochip0", "wrong number of fields"},
      {"gpio::0,1,2,3,4,5,6,7", "no chip named"},
      {"gpio:gpiochip0:0,1,2,3,4,5,6", "eight line numbers"},
      {"gpio:gpiochip0:0,1,2,3,4,5,6,7,8", "eight line numbers"},
      {"gpio:gpiochip0:0,1,2,3,4,5,6,", "\"\" is not a line number"},
      {"gpio:gpiochip0:0,1,2,3,4,5,6,x", "\"x\" is not a line number"},
      {"gpio:gpiochip0:0,1,2,3,4,5,6,-7", "\"-7\" is not a line number"},
      {"gpio:gpiochip0:0,1,2,3,4,5,6,99999999999", "is not a line number"},
      {"gpio:gpiochip0:0,1,2,3,4,5,6,0", "line 0 is named twice"},
      {"gpio:gpiochip0:0,1,2,3,4,5,6,7:active-high", "unknown option \"active-high\""},
      {"gpio:gpiochip0:0,1,2,3,4,5,6,7:active-low:x", "wrong number of fields"},
  };
  for (const auto& c : cases) {
    try {
      parse_led_mode(c.text);
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the loop, so the rows
      // after it are still tried.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const SetupError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.why)) << c.text;
    }
  }
}

}  // namespace
}  // namespace pelimora::leds
