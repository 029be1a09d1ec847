// The Intel HEX reader: the records that avr-objcopy writes, and every way a file can be wrong,
// told with its line.

#include "platform/boards/intel_hex.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelimora::boards {
namespace {

using ::testing::HasSubstr;

TEST(IntelHex, DataRecordsFillTheImageWithErasedBytesBetween) {
  // The checksum makes a record's bytes add up to 0 modulo 256: 04+01+02+03+04 is 0x0E, hence F2.
  // The image ends at the last byte given, 10 in all, not at the flash size of 0x8000.
  const FlashImage image = read_intel_hex(
      ":0400000001020304F2\n"
      ":02000800AABB91\n"
      ":00000001FF\n",
      0x8000);
  EXPECT_EQ(image.bytes,
            (std::vector<std::uint8_t>{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB}));
}

TEST(IntelHex, ExtendedAddressesLowercaseCarriageReturnsAndStartRecordsAreRead) {
  // Segment 0x0010 (address 0x100), then linear 0x0000 back to 0, a start address (ignored),
  // lines ending in CR LF and lowercase digits.
  const FlashImage image = read_intel_hex(
      ":020000020010EC\r\n"
      ":01000000aa55\r\n"
      ":020000040000FA\r\n"
      ":0100010011ED\r\n"
      ":0400000300000000F9\r\n"
      ":00000001FF\r\n",
      0x8000);
  // A new base replaces the old one. If 0x100 were still in force, 0x11 would land at 0x101 and
  // the size would be 0x102.
  ASSERT_EQ(image.bytes.size(), 0x101u);
  EXPECT_EQ(image.bytes[0x001], 0x11);
  EXPECT_EQ(image.bytes[0x100], 0xAA);
  EXPECT_EQ(image.bytes[0x000], 0xFF);
}

TEST(IntelHex, AnExtendedLinearAddressPastTheFlashIsRefused) {
  try {
    read_intel_hex(":020000040001F9\n:0100000000FF\n:00000001FF\n", 0x7800);
    // Reached only when nothing was thrown; it also returns from the test.
    FAIL() << "read";
  } catch (const HexError& error) {
    EXPECT_EQ(error.line, 2u);
    EXPECT_THAT(error.what(), HasSubstr("0x10000"));
  }
}

struct BadHex {
  // Becomes the end of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  const char* text;
  // Counted from 1, blank lines included.
  std::size_t line;
  // A part of the message that is enough to tell this fault from the others.
  const char* says;
};

class IntelHexErrors : public ::testing::TestWithParam<BadHex> {};

TEST_P(IntelHexErrors, AreToldWithTheirLine) {
  const BadHex& bad = GetParam();
  try {
    read_intel_hex(bad.text, 0x7800);
    FAIL() << "read";
  } catch (const HexError& error) {
    // The line is checked both as a field and in the text, as callers may use either.
    EXPECT_EQ(error.line, bad.line);
    EXPECT_THAT(error.what(), HasSubstr("line " + std::to_string(bad.line) + ": "));
    EXPECT_THAT(error.what(), HasSubstr(bad.says));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntelHexErrors,
    ::testing::Values(BadHex{"BadChecksum", ":0400000001020304F2\n:02000800AABB92\n:00000001FF\n",
                             2, "bad checksum"},
                      BadHex{"NoColon", "0400000001020304F2\n", 1, "does not start with ':'"},
                      BadHex{"NotHex", ":04000000010203G4F2\n", 1, "not a hex digit"},
                      BadHex{"OddDigits", ":0400000001020304F\n", 1, "odd number"},
                      BadHex{"CountTooLarge", ":0500000001020304F1\n", 1, "byte count"},
                      BadHex{"UnknownType", ":00000006FA\n", 1, "record type 06"},
                      BadHex{"PastTheFlash", ":0100000000FF\n\n:0277FF00AABB23\n:00000001FF\n", 3,
                             "the address 0x7800 is outside"},
                      BadHex{"GivenTwice", ":020000000102FB\n:0100010009F5\n:00000001FF\n", 2,
                             "0x0001 given twice"},
                      BadHex{"AfterTheEnd", ":00000001FF\n:0100000000FF\n", 2,
                             "after the end record"},
                      BadHex{"NoEnd", ":0100000000FF\n", 1, "no end record"},
                      BadHex{"Empty", "", 1, "no end record"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pelimora::boards
