#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "console/screen.hpp"

namespace pelimora {
namespace {

struct NumberCase {
  float value;
  const char* text;  // sign character then digits
};

class FormatNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatNumber, GivesTheSignThenSevenSignificantDigits) {
  EXPECT_EQ(format_number(GetParam().value), GetParam().text) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FormatNumber,
    ::testing::Values(NumberCase{888.0f, " 888"}, NumberCase{1000.0f, " 1000"},
                      NumberCase{1.5f, " 1.5"}, NumberCase{1234567.0f, " 1234567"},
                      NumberCase{1234567.5f, " 1234568"}, NumberCase{0.1f, " .1"},
                      NumberCase{0.05f, " .05"}, NumberCase{0.0000001f, " .0000001"},
                      NumberCase{10000000.0f, " 1E+07"}, NumberCase{12345678.0f, " 1.234568E+07"},
                      NumberCase{16777216.0f, " 1.677722E+07"}, NumberCase{0.00000001f, " 1E-08"},
                      NumberCase{0.00000015f, " 1.5E-07"}, NumberCase{0.01234567f, " 1.234567E-02"},
                      NumberCase{-0.5f, "-.5"}));

// Rounding works on the exact decimal expansion of the float, and the edges of fixed notation.
INSTANTIATE_TEST_SUITE_P(
    Edges, FormatNumber,
    ::testing::Values(
        NumberCase{0.0f, " 0"}, NumberCase{-0.0f, " 0"},
        // 0.01f is 0.0099999997...: seven nines round up into a single 1 one power higher.
        NumberCase{0.01f, " .01"},
        // 0.3f is 0.30000001...: the digits past the seventh are dropped.
        NumberCase{0.3f, " .3"}, NumberCase{9999999.0f, " 9999999"},
        NumberCase{-123.456f, "-123.456"}, NumberCase{0.1234567f, " .1234567"},
        NumberCase{1.234567e-7f, " 1.234567E-07"}, NumberCase{100000000.0f, " 1E+08"},
        NumberCase{std::numeric_limits<float>::max(), " 3.402823E+38"},
        NumberCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        NumberCase{-1.0e20f, "-1E+20"}));

TEST(FormatNumberNotFinite, NamesTheValueInsteadOfReadingGarbage) {
  EXPECT_EQ(format_number(std::numeric_limits<float>::infinity()), " INF");
  EXPECT_EQ(format_number(-std::numeric_limits<float>::infinity()), "-INF");
  EXPECT_EQ(format_number(std::numeric_limits<float>::quiet_NaN()), " NAN");
}

}  // namespace
}  // namespace pelimora
