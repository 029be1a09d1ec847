// The number and string syntax of typed lines, one table per form.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "console/line_syntax.hpp"

namespace pelimora {
namespace {

// A line that must be read whole as one number, with the float it must give. The comparison is
// exact, so each expected value has to be the very float that the parser's rounding yields, not
// one near it.
struct AcceptedNumber {
  const char* line;
  float value;
};

class AcceptedNumberTest : public ::testing::TestWithParam<AcceptedNumber> {};

// A wrong verdict ends the case at the ASSERT, so the value is compared only for an accepted line.
// Equality treats -0 and 0 as the same, so the "-" row does not pin the sign of its zero.
TEST_P(AcceptedNumberTest, ReadsTheValue) {
  const NumberReading reading = parse_number_line(GetParam().line);
  ASSERT_EQ(reading.verdict, LineVerdict::Accepted) << GetParam().line;
  EXPECT_EQ(reading.value, GetParam().value) << GetParam().line;
}

// Blanks, tabs and line ends between the characters are skipped, so " 2 5 " is 25 and "1 E - 2" is
// 0.01. Missing parts count as zero: an empty line, a lone sign or point gives 0, and "1E" is 1. E
// and D, in either case, start an exponent. A zero stays 0 under a huge exponent, and a value too
// small for a float becomes 0 instead of being refused. The marks ! and # leave these values as
// they are.
INSTANTIATE_TEST_SUITE_P(
    Decimal, AcceptedNumberTest,
    ::testing::Values(AcceptedNumber{"", 0.0f}, AcceptedNumber{"   ", 0.0f},
                      AcceptedNumber{"3", 3.0f}, AcceptedNumber{"2.5", 2.5f},
                      AcceptedNumber{" 2 5 ", 25.0f}, AcceptedNumber{"1 2 3", 123.0f},
                      AcceptedNumber{"1\r2", 12.0f}, AcceptedNumber{"\t- 1 . 5\n", -1.5f},
                      AcceptedNumber{"+7", 7.0f}, AcceptedNumber{".5", 0.5f},
                      AcceptedNumber{"5.", 5.0f}, AcceptedNumber{"-", 0.0f},
                      AcceptedNumber{".", 0.0f}, AcceptedNumber{"1e3", 1000.0f},
                      AcceptedNumber{"1 E - 2", 0.01f}, AcceptedNumber{"25D-1", 2.5f},
                      AcceptedNumber{"2d+2", 200.0f}, AcceptedNumber{"1E", 1.0f},
                      AcceptedNumber{"0.00123", 0.00123f}, AcceptedNumber{"0E999999999999", 0.0f},
                      AcceptedNumber{"1E-999999", 0.0f}, AcceptedNumber{"1e-46", 0.0f},
                      AcceptedNumber{"3.4028235E38", std::numeric_limits<float>::max()},
                      AcceptedNumber{"1.4E-45", std::numeric_limits<float>::denorm_min()},
                      AcceptedNumber{"888!", 888.0f}, AcceptedNumber{"956 #", 956.0f}));

// The decimal text is rounded to double first, then to float; a direct rounding would differ.
INSTANTIATE_TEST_SUITE_P(
    RoundedTwice, AcceptedNumberTest,
    ::testing::Values(AcceptedNumber{"1.000000059604644775390625000000000001",
                                     1.0f},  // just above a float tie: double is the tie
                      AcceptedNumber{"16777217", 16777216.0f}, AcceptedNumber{"0.1", 0.1f}));

// The digits form a 16-bit pattern read as a signed integer: &HFFFF is 65535 - 65536 = -1, and
// &H8000 is -32768. The limit is on the value, not on the count of digits, so the leading zeros of
// &H00000010 do no harm. An & with no letter means octal, so &17 is 8 + 7 = 15, and &H without
// digits is 0.
INSTANTIATE_TEST_SUITE_P(
    HexAndOctal, AcceptedNumberTest,
    ::testing::Values(AcceptedNumber{"&H378", 888.0f}, AcceptedNumber{"&h3bc", 956.0f},
                      AcceptedNumber{"&HFFFF", -1.0f}, AcceptedNumber{"&H8000", -32768.0f},
                      AcceptedNumber{"&H00000010", 16.0f}, AcceptedNumber{"&O17", 15.0f},
                      AcceptedNumber{"&17", 15.0f}, AcceptedNumber{"&o177777", -1.0f},
                      AcceptedNumber{"&H", 0.0f}, AcceptedNumber{" &HFF ", 255.0f}));

// The mark % holds the number to the signed 16-bit range and & to the 32-bit one, after the
// exponent is applied: 1.5E1 is the whole number 15. The result is still a float, so 2147483647&
// comes back as 2147483648, the nearest one. The range must therefore be checked before that
// rounding, since 2147483648& is refused.
INSTANTIATE_TEST_SUITE_P(TypeMarks, AcceptedNumberTest,
                         ::testing::Values(AcceptedNumber{"32767%", 32767.0f},
                                           AcceptedNumber{"-32768%", -32768.0f},
                                           AcceptedNumber{"1.5E1 %", 15.0f},
                                           AcceptedNumber{"&HFFFF%", -1.0f},
                                           AcceptedNumber{"2147483647&", 2147483648.0f},
                                           AcceptedNumber{"-2147483648&", -2147483648.0f},
                                           AcceptedNumber{"&H10&", 16.0f}));

// A line that must not be taken, with the reason: Rejected for wrong syntax, Overflow for a number
// that does not fit. Only the verdict is compared; the value left in such a reading is not pinned.
struct RefusedNumber {
  const char* line;
  LineVerdict verdict;
};

class RefusedNumberTest : public ::testing::TestWithParam<RefusedNumber> {};

TEST_P(RefusedNumberTest, GivesTheVerdict) {
  EXPECT_EQ(parse_number_line(GetParam().line).verdict, GetParam().verdict) << GetParam().line;
}

// Anything left over after the number refuses the line, even a second type mark. A sign counts
// only at the start or right after the exponent letter, so "1E5-3" stops at the second sign.
// Blanks may split decimal digits but not a & form: "1 2 3" is 123, while "&H1 2" and "& H1" are
// refused.
INSTANTIATE_TEST_SUITE_P(NotOneNumber, RefusedNumberTest,
                         ::testing::Values(RefusedNumber{"12abc", LineVerdict::Rejected},
                                           RefusedNumber{"abc", LineVerdict::Rejected},
                                           RefusedNumber{"2,5", LineVerdict::Rejected},
                                           RefusedNumber{"1.2.3", LineVerdict::Rejected},
                                           RefusedNumber{"2 - 3", LineVerdict::Rejected},
                                           RefusedNumber{"1E5-3", LineVerdict::Rejected},
                                           RefusedNumber{"&H1 2", LineVerdict::Rejected},
                                           RefusedNumber{"&HFG", LineVerdict::Rejected},
                                           RefusedNumber{"&O8", LineVerdict::Rejected},
                                           RefusedNumber{"& H1", LineVerdict::Rejected},
                                           RefusedNumber{"12%%", LineVerdict::Rejected}));

INSTANTIATE_TEST_SUITE_P(OutOfRange, RefusedNumberTest,
                         ::testing::Values(RefusedNumber{"1E39", LineVerdict::Overflow},
                                           RefusedNumber{"-1E39", LineVerdict::Overflow},
                                           RefusedNumber{"3.4028236E38", LineVerdict::Overflow},
                                           RefusedNumber{"1E999999999999", LineVerdict::Overflow},
                                           RefusedNumber{"1E39abc", LineVerdict::Overflow},
                                           RefusedNumber{"&H10000", LineVerdict::Overflow},
                                           RefusedNumber{"&O200000", LineVerdict::Overflow},
                                           RefusedNumber{"32768%", LineVerdict::Overflow},
                                           RefusedNumber{"1.5%", LineVerdict::Overflow},
                                           RefusedNumber{"2147483648&", LineVerdict::Overflow},
                                           RefusedNumber{"0.5&", LineVerdict::Overflow}));

TEST(ParseNumber, LeavesThePositionAfterTheNumber) {
  std::size_t position = 2;
  // Reading starts at index 2 and takes "1 2 E1", that is 12E1 = 120. The comma ends the number
  // without an error here, whereas parse_number_line refuses "2,5".
  const NumberReading reading = parse_number("x:1 2 E1,7", position);
  EXPECT_EQ(reading.value, 120.0f);
  EXPECT_EQ(position, 8u);  // at the comma
}

// An empty optional means that the line is refused, which differs from an accepted empty string.
struct StringCase {
  const char* line;
  std::optional<std::string> item;
};

class StringItemTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringItemTest, ReadsTheItem) {
  EXPECT_EQ(parse_string_line(GetParam().line), GetParam().item) << GetParam().line;
}

// Without an opening quote, blanks before the item and spaces after it are dropped, but a trailing
// tab stays, and a comma refuses the line even with nothing behind it. Within quotes, blanks and
// commas are kept; the closing quote may be missing, but only blanks may follow it. A quote
// further in is an ordinary character.
INSTANTIATE_TEST_SUITE_P(
    Forms, StringItemTest,
    ::testing::Values(StringCase{"", ""}, StringCase{"   ", ""}, StringCase{"  ab  ", "ab"},
                      StringCase{"Le Chat", "Le Chat"}, StringCase{" \"ab,c\" ", "ab,c"},
                      StringCase{"ab,c", std::nullopt}, StringCase{"ab,", std::nullopt},
                      StringCase{"\" a b ", " a b "}, StringCase{"\"\"", ""},
                      StringCase{"\"ab\"c", std::nullopt}, StringCase{"\"ab\",c", std::nullopt},
                      StringCase{"a\"b\"", "a\"b\""}, StringCase{"\ta b\t", "a b\t"}));

}  // namespace
}  // namespace pelimora
