/*
 * Checks that PSF1 and PSF2 console fonts, plain or gzipped, are read into glyphs that can be
 * asked for by code page 437 code, and that unusable input raises a FontError naming its source
 * and the reason. Two small fonts built in memory store their glyphs in reverse order, so a reader
 * that ignored the Unicode table would return the wrong rows. The refusal tests damage copies of
 * the PSF1 one. Other tests read the system's font, or the one PELIMORA_FONT names, and need that
 * file to be present and gzipped.
 */
#include "platform/pixels/console_font.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "console/cp437.hpp"
#include "platform/front_end/utf8.hpp"

namespace pelimora::pixels {
namespace {

using ::testing::HasSubstr;

std::string font_path() {
  const char* path = std::getenv("PELIMORA_FONT");
  return path != nullptr ? path : kDefaultFontPath;
}

// A font of 256 two-row glyphs whose rows are {g, 255 - g}, stored in reverse code page order:
// glyph g shows the character of code 255 - g.
std::vector<std::uint8_t> reversed_psf1() {
  // After the two magic bytes come the mode, where 0x02 announces a Unicode table, and the bytes
  // per glyph, 2.
  std::vector<std::uint8_t> bytes = {0x36, 0x04, 0x02, 2};
  for (int g = 0; g < 256; ++g) {
    bytes.push_back(static_cast<std::uint8_t>(g));
    bytes.push_back(static_cast<std::uint8_t>(255 - g));
  }
  // Each table entry takes 10 bytes: 2 for the character, low byte first, 6 for the sequence that
  // 0xFFFE opens, and 2 for the closing 0xFFFF. The test of a missing glyph counts on this size.
  for (int g = 0; g < 256; ++g) {
    const auto c = static_cast<std::uint16_t>(kCp437Glyphs[static_cast<std::size_t>(255 - g)]);
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
    // A combining sequence claims nothing: U+0041 here must not take the glyph of A.
    bytes.insert(bytes.end(), {0xFE, 0xFF, 0x41, 0x00, 0x01, 0x03});
    bytes.insert(bytes.end(), {0xFF, 0xFF});
  }
  return bytes;
}

// Low byte first, as PSF2 stores its header: 256 becomes 00 01 00 00.
void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The same font as PSF2, 10 pixels wide (two bytes a row), with a UTF-8 table.
std::vector<std::uint8_t> reversed_psf2() {
  std::vector<std::uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
  // Version, header size, flags (1 for a Unicode table), glyph count, bytes per glyph, height and
  // width. With the magic number that is 4 + 7 * 4 = 32 bytes, the header size given.
  for (std::uint32_t value : {0u, 32u, 1u, 256u, 4u, 2u, 10u}) put_u32(bytes, value);
  for (int g = 0; g < 256; ++g) {
    // Row 0: g in the left eight pixels; row 1: the two rightmost pixels lit.
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(g), 0x00, 0x00, 0xC0});
  }
  for (int g = 0; g < 256; ++g) {
    std::string utf8;
    front_end::append_utf8(kCp437Glyphs[static_cast<std::size_t>(255 - g)], utf8);
    bytes.insert(bytes.end(), utf8.begin(), utf8.end());
    // 0xFF closes an entry; it cannot occur inside UTF-8 text.
    bytes.push_back(0xFF);
  }
  return bytes;
}

TEST(ConsoleFontTest, TheSystemsVgaFontHasEveryCodePage437Glyph) {
  const ConsoleFont font = ConsoleFont::from_file(font_path());
  EXPECT_EQ(font.width(), 8);
  EXPECT_EQ(font.height(), 16);
  const auto rows = [&font](std::uint8_t code) {
    std::vector<std::uint32_t> out;
    for (int row = 0; row < font.height(); ++row) out.push_back(font.row_bits(code, row));
    return out;
  };
  const std::vector<std::uint32_t> blank(16, 0);
  EXPECT_EQ(rows(0), blank);
  EXPECT_EQ(rows(32), blank);
  EXPECT_EQ(rows(255), blank);
  // Codes 1 to 31 and 127 are pictures, not blanks: the font's table gave each its glyph.
  for (int code : {1, 2, 7, 8, 24, 27, 31, 127, 130, 136, 251}) {
    EXPECT_NE(rows(static_cast<std::uint8_t>(code)), blank) << code;
  }
  EXPECT_EQ(rows(219), std::vector<std::uint32_t>(16, 0xFF)) << "full block";
  // The horizontal line reaches both edges, so that it joins its neighbours.
  const std::vector<std::uint32_t> line = rows(196);
  // The line may be one or two pixels thick, so that fonts of either drawing pass.
  EXPECT_TRUE(std::ranges::count(line, 0xFFu) == 1 || std::ranges::count(line, 0xFFu) == 2);
  EXPECT_NE(rows('e'), rows(130)) << "e and é";
}

TEST(ConsoleFontTest, ArrangesGlyphsByCodePage437CodeThroughTheFontsUnicodeTable) {
  for (const auto& [name, bytes, width] :
       {std::tuple{"PSF1", reversed_psf1(), 8}, std::tuple{"PSF2", reversed_psf2(), 10}}) {
    SCOPED_TRACE(name);
    const ConsoleFont font = ConsoleFont::from_bytes(bytes, name);
    EXPECT_EQ(font.width(), width);
    EXPECT_EQ(font.height(), 2);
    // A 10-pixel row fills two bytes with 6 spare bits at the right. Row 0 is g << 8, and g << 8
    // >> 6 is g << 2; for 'A' that is 190 << 2 = 760. Row 1, 0x00C0, becomes 3 in the same way.
    const std::uint32_t first_row_shift = width == 10 ? 2 : 0;
    EXPECT_EQ(font.row_bits('A', 0), std::uint32_t{255 - 'A'} << first_row_shift);
    EXPECT_EQ(font.row_bits(251, 0), std::uint32_t{255 - 251} << first_row_shift) << "√";
    EXPECT_EQ(font.row_bits(1, 0), std::uint32_t{254} << first_row_shift) << "☺";
    if (width == 10) {
      EXPECT_EQ(font.row_bits('A', 1), 3u);
    }
  }
}

TEST(ConsoleFontTest, ReadsGzippedAndPlainFontsFromMemory) {
  std::ifstream file(font_path(), std::ios::binary);
  const std::vector<std::uint8_t> gzipped{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
  ASSERT_GE(gzipped.size(), 2u);
  // Makes sure that from_bytes has to unpack here; with a plain file the comparison below would
  // show nothing about gzip.
  ASSERT_EQ(gzipped[0], 0x1F) << "the test expects the gzip'd font";
  const ConsoleFont font = ConsoleFont::from_bytes(gzipped, "fetched");
  const ConsoleFont same = ConsoleFont::from_file(font_path());
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(font.row_bits(static_cast<std::uint8_t>(code), 5),
              same.row_bits(static_cast<std::uint8_t>(code), 5));
  }
}

TEST(ConsoleFontTest, RefusesWhatIsNoUsableFontNamingTheSourceAndTheReason) {
  std::vector<std::uint8_t> no_arrow = reversed_psf1();
  // Code 24 (↑, U+2191) is claimed by glyph 231: its entry's first two bytes.
  const std::size_t entry = 4 + 512 + 231 * 10;
  ASSERT_EQ(no_arrow[entry], 0x91);
  no_arrow[entry] = 0x90;  // U+2190 instead, which code 27 also claims
  std::vector<std::uint8_t> no_table = reversed_psf1();
  no_table[2] = 0;
  std::vector<std::uint8_t> cut = reversed_psf1();
  // Header and glyphs need 4 + 512 = 516 bytes, so 300 ends amid the glyphs.
  cut.resize(300);
  const std::vector<std::uint8_t> bad_gzip = {0x1F, 0x8B, 8, 0, 1, 2, 3, 4};
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"a glyph missing", no_arrow, "no glyph for 1 code page 437 code(s): 24 (U+2191)"},
      {"no Unicode table", no_table, "has no Unicode table"},
      {"cut short", cut, "cut short"},
      {"damaged gzip", bad_gzip, "damaged gzip data"},
      {"not a font", text, "not a PSF console font"},
  };
  for (const auto& c : cases) {
    try {
      ConsoleFont::from_bytes(c.bytes, "test.psf");
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FontError& error) {
      EXPECT_THAT(error.what(), HasSubstr(std::string("font test.psf: ") + c.reason)) << c.name;
    }
  }
  EXPECT_THROW(ConsoleFont::from_file("/nonexistent/font.psf"), FontError);
}

// Endless or huge files are refused before they are read: /dev/zero once took 4 GB.
TEST(ConsoleFontTest, ReadsOnlyARegularFileOfAtMostOneMebibyte) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pelimora-font-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string fifo = folder / "fifo.psf";
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = folder / "huge.psf";
  std::ofstream(huge).close();
  // One byte over the limit, the smallest size that must be refused.
  std::filesystem::resize_file(huge, (1u << 20) + 1);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {"/dev/zero", "is a character device, not a font file"},
      {fifo, "is a FIFO, not a font file"},
      {folder, "is a directory, not a font file"},
      {huge, "is larger than 1 MiB: not a console font"},
      {"/nonexistent/font.psf", "cannot be opened: No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      ConsoleFont::from_file(c.path);
      ADD_FAILURE() << c.path << ": accepted";
    } catch (const FontError& error) {
      EXPECT_THAT(error.what(), HasSubstr("font " + c.path + ": " + c.reason)) << c.path;
      // The message has to name the variable even though the path was passed in directly.
      EXPECT_THAT(error.what(), HasSubstr("PELIMORA_FONT")) << c.path;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pelimora::pixels
