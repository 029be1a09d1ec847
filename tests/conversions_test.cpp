/*
 * Checks how numbers given as floats become LED bytes and port numbers, first in the conversions
 * alone and then through Console::write_leds onto a scripted platform that records each write. A
 * value is rounded, checked against its range and cut to its low byte, while the port has a wider
 * range of its own. Anything out of range throws a RunTimeError before the platform is reached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "console/console.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora {
namespace {

// Rounding comes before the range check, so -32768.5 becomes -32768 and passes. 0.49999997 guards
// against rounding by adding 0.5, which in float arithmetic gives 1.
TEST(ConversionsTest, ToInt16RoundsHalvesToEven) {
  struct Case {
    float value;
    std::int16_t expected;
  };
  const Case cases[] = {
      {0.5f, 0},         {1.5f, 2},          {2.5f, 2},           {3.5f, 4},   {-0.5f, 0},
      {-2.5f, -2},       {0.49999997f, 0},   {2.5000002f, 3},     {-1.5f, -2}, {32767.f, 32767},
      {32766.5f, 32766}, {-32768.f, -32768}, {-32768.5f, -32768}, {-0.f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(to_int16(c.value), c.expected) << c.value;
}

// The low byte of the two's complement is kept: 300 is 0x12C, giving 0x2C or 44, and -1 gives 255.
// 255.5 rounds to the even 256, whose low byte is 0.
TEST(ConversionsTest, ToInt16GivesTheLedBytes) {
  struct Case {
    float value;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {255.f, 255}, {256.f, 0},  {257.f, 1},  {300.f, 44},   {1000.f, 232},
      {-1.f, 255},  {-256.f, 0}, {255.5f, 0}, {254.5f, 254},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint8_t>(to_int16(c.value) & 0xFF), c.byte) << c.value;
  }
}

TEST(ConversionsTest, OutOfRangeValuesOverflow) {
  const float inf = std::numeric_limits<float>::infinity();
  // 32767.5 is a tie that goes to the even 32768, one too many, and -32768.6 rounds to -32769.
  for (const float value : {32767.5f, 32768.f, 70000.f, -32769.f, -32768.6f, 3.4e38f, -3.4e38f, inf,
                            -inf, std::nanf("")}) {
    // Caught by hand because the error's code is checked too, not just its type.
    try {
      to_int16(value);
      ADD_FAILURE() << value << " was converted";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code, ErrorCode::Overflow) << value;
    }
  }
  for (const float value : {65535.5f, 65536.f, -32769.f, inf, std::nanf("")}) {
    EXPECT_THROW(to_port_number(value), RunTimeError) << value;
  }
}

// The range runs from -32768 to 65535, negatives having 65536 added: -1 is 65535. 32767.5, an
// overflow for to_int16, is port 32768 here.
TEST(ConversionsTest, PortNumbersTakeNegativeValuesAsTheirComplement) {
  struct Case {
    float value;
    std::uint16_t port;
  };
  const Case cases[] = {
      {888.f, 0x378}, {956.f, 0x3BC},    {0.f, 0},          {65535.f, 65535}, {65534.5f, 65534},
      {-1.f, 65535},  {-32768.f, 32768}, {32767.5f, 32768}, {887.5f, 888},
  };
  for (const auto& c : cases) EXPECT_EQ(to_port_number(c.value), c.port) << c.value;
}

TEST(ConversionsTest, WriteLedsSendsTheLowByteToThePort) {
  scripted::ScriptedPlatform platform;
  Console console{platform};
  console.write_leds(300.f, 888.f);
  console.write_leds(-1.f, 956.f);
  console.write_leds(3.5f, 888.f);
  // Stops the test here if a write is absent, since the indexing below would run past the end.
  ASSERT_EQ(platform.led_writes().size(), 3u);
  EXPECT_EQ(platform.led_writes()[0].port, 888);
  EXPECT_EQ(platform.led_writes()[0].value, 44);
  EXPECT_EQ(platform.led_writes()[1].port, 956);
  EXPECT_EQ(platform.led_writes()[1].value, 255);
  EXPECT_EQ(platform.led_writes()[2].value, 4);
}

TEST(ConversionsTest, WriteLedsWritesNothingOnOverflowOfValueOrPort) {
  scripted::ScriptedPlatform platform;
  Console console{platform};
  // 40000 would do as a port but is too large for a value.
  EXPECT_THROW(console.write_leds(40000.f, 888.f), RunTimeError);
  EXPECT_THROW(console.write_leds(1.f, 70000.f), RunTimeError);
  EXPECT_TRUE(platform.led_writes().empty());
}

TEST(ConversionsTest, TheErrorNamesTheCallersLine) {
  scripted::ScriptedPlatform platform;
  Console console{platform};
  const auto here = std::source_location::current();
  try {
    console.write_leds(40000.f, 888.f);
    FAIL();
  } catch (const RunTimeError& error) {
    // The failing call stands two lines below the one that sets here; a line added between them
    // changes this number.
    EXPECT_EQ(error.where.line(), here.line() + 2);
    EXPECT_STREQ(error.where.file_name(), here.file_name());
  }
}

}  // namespace
}  // namespace pelimora
