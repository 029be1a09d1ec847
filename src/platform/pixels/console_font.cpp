/*
 * Turns a PSF console font into 256 bitmaps in code page 437 order, each pixel row held in one
 * 32-bit number. from_file reads a regular file within a size limit and hands its bytes to
 * from_bytes, which unpacks gzip, tells PSF1 from PSF2 by the first bytes and has the matching
 * reader fill a PsfFont. The glyphs are then picked by the code points they claim. Any fault on
 * the way throws FontError with the source's name, so a font that is returned has a glyph for each
 * of the 256 codes.
 */
#include "platform/pixels/console_font.hpp"

#ifndef PELIMORA_WITHOUT_ZLIB
// Const input, so that the font's bytes need no cast to be read.
#define ZLIB_CONST
#include <zlib.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "console/cp437.hpp"
#include "platform/front_end/utf8.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::pixels {
namespace {

// Far above any console font (512 glyphs of 32x64 pixels take 128 KiB); a file, or what it
// inflates to, beyond it is not one, and reading no further keeps an endless file from filling
// the memory.
constexpr std::size_t kLargestFont = 1u << 20;

using Bytes = std::span<const std::uint8_t>;

// Callers count on this never returning: they go on as if the checked condition held, and need no
// return value after it.
[[noreturn]] void fail(const std::string& source, const std::string& why) {
  throw FontError(translation::fill(_("font %s: %s"), {source, why}));
}

bool is_gzip(Bytes bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

#ifdef PELIMORA_WITHOUT_ZLIB
// The web build has no zlib: its page ships the font unpacked.
std::vector<std::uint8_t> gunzip(Bytes, const std::string& source) {
  fail(source, _("gzip'd, and this build reads unpacked fonts only"));
}
#else
std::vector<std::uint8_t> gunzip(Bytes bytes, const std::string& source) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) fail(source, _("cannot start zlib"));
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 16384> chunk{};
  stream.next_in = bytes.data();
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  // The size is tested before each round, so the output passes the limit by at most one chunk of
  // 16384 bytes, however much the data would inflate to.
  while (status == Z_OK && out.size() <= kLargestFont) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    // avail_out is what inflate left unused, so only the filled front of the chunk is taken.
    out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    // Data that stops early ends here: with no input left and no progress possible, zlib reports
    // Z_BUF_ERROR, and the check below calls the data damaged.
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  // Comes before the checks because fail throws, and z_stream has no destructor to free zlib's
  // state.
  inflateEnd(&stream);
  if (status != Z_STREAM_END) fail(source, _("damaged gzip data"));
  if (out.size() > kLargestFont) fail(source, _("inflates to more than 1 MiB: not a console font"));
  return out;
}
#endif

// The caller makes sure that four bytes are there. Each byte is widened before its shift, as a
// high byte shifted by 24 could overflow an int. The bytes 00 02 00 00 give 512.
std::uint32_t little_endian_u32(Bytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A font as its file lays it out: the glyph bitmaps in file order, and the code points that
// each glyph shows (the first glyph to claim a code point keeps it).
struct PsfFont {
  int width = 0;
  int height = 0;
  std::size_t glyph_count = 0;
  // A view, not a copy: it is valid only while the bytes given to the reader are alive.
  Bytes bitmaps;
  std::unordered_map<char32_t, std::size_t> glyph_of;

  // Rows are padded to whole bytes: a width of 8 takes one byte, a width of 9 takes two, so a 9x16
  // glyph has 32 bytes.
  std::size_t bytes_per_row() const { return (static_cast<std::size_t>(width) + 7) / 8; }
  std::size_t bytes_per_glyph() const { return bytes_per_row() * static_cast<std::size_t>(height); }
  void claim(char32_t c, std::size_t glyph) { glyph_of.try_emplace(c, glyph); }
};

// PSF1: 16-bit little-endian code points per glyph, ended by 0xFFFF; 0xFFFE starts the
// combining sequences, which a console cell never needs.
void read_psf1(Bytes bytes, const std::string& source, PsfFont& font) {
  // Two marker bytes, the mode and the glyph height; the width is always 8.
  constexpr std::size_t kHeader = 4;
  constexpr std::uint8_t kMode512 = 0x01, kModeHasTable = 0x02, kModeHasSequences = 0x04;
  if (bytes.size() < kHeader) fail(source, _("cut short"));
  const std::uint8_t mode = bytes[2];
  font.width = 8;
  font.height = bytes[3];
  font.glyph_count = (mode & kMode512) != 0 ? 512 : 256;
  // The Unicode table follows the bitmaps: 256 glyphs of height 16 put it at 4 + 256 * 16 = 4100.
  const std::size_t table = kHeader + font.glyph_count * font.bytes_per_glyph();
  // A height of zero is tested by itself, since it makes the bitmaps empty and would pass the size
  // test.
  if (font.height == 0 || bytes.size() < table) fail(source, _("cut short"));
  font.bitmaps = bytes.subspan(kHeader, table - kHeader);
  // Without the table nothing tells which character a glyph shows, so the font could not be put in
  // code page order.
  if ((mode & (kModeHasTable | kModeHasSequences)) == 0) fail(source, _("has no Unicode table"));
  std::size_t glyph = 0;
  bool in_sequences = false;
  // Reads whole pairs only and stops after the last glyph. A table that ends early is no error
  // here; the codes it leaves without a glyph are reported by from_bytes.
  for (std::size_t at = table; at + 1 < bytes.size() && glyph < font.glyph_count; at += 2) {
    const auto value = static_cast<char32_t>(bytes[at] | bytes[at + 1] << 8);
    // The bytes 41 00 FF FF give 'A' to the current glyph and move on to the next, where single
    // code points count again.
    if (value == 0xFFFF) {
      ++glyph;
      in_sequences = false;
    } else if (value == 0xFFFE) {
      in_sequences = true;
    } else if (!in_sequences) {
      font.claim(value, glyph);
    }
  }
}

// PSF2: UTF-8 code points per glyph, ended by 0xFF; 0xFE starts the combining sequences.
void read_psf2(Bytes bytes, const std::string& source, PsfFont& font) {
  constexpr std::size_t kHeader = 32;
  constexpr std::uint32_t kFlagHasTable = 1;
  if (bytes.size() < kHeader) fail(source, _("cut short"));
  // The header states its own length, and the bitmaps start there, so a header longer than these
  // 32 bytes is accepted.
  const std::uint32_t header_size = little_endian_u32(bytes, 8);
  const std::uint32_t flags = little_endian_u32(bytes, 12);
  const std::uint32_t count = little_endian_u32(bytes, 16);
  const std::uint32_t glyph_size = little_endian_u32(bytes, 20);
  const std::uint32_t height = little_endian_u32(bytes, 24);
  const std::uint32_t width = little_endian_u32(bytes, 28);
  // Tested while still unsigned, before the casts to int. The width has to be bounded because
  // from_bytes packs a row into 32 bits.
  if (width == 0 || width > static_cast<std::uint32_t>(ConsoleFont::kMaxWidth) || height == 0 ||
      height > 64) {
    fail(source, translation::fill(_("unusable glyph size %sx%s"),
                                   {std::to_string(width), std::to_string(height)}));
  }
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  font.glyph_count = count;
  // The stated glyph size must agree with the dimensions: 32 for 9x16, not 18. The count is capped
  // before it goes into the table's offset.
  if (glyph_size != font.bytes_per_glyph() || count > 65536) fail(source, _("damaged header"));
  const std::size_t table = std::size_t{header_size} + font.glyph_count * font.bytes_per_glyph();
  // A header size under 32 would make the bitmaps overlap the fields just read.
  if (header_size < kHeader || bytes.size() < table) fail(source, _("cut short"));
  font.bitmaps = bytes.subspan(header_size, table - header_size);
  if ((flags & kFlagHasTable) == 0) fail(source, _("has no Unicode table"));
  std::size_t glyph = 0;
  bool in_sequences = false;
  front_end::Utf8Decoder decoder;
  for (std::size_t at = table; at < bytes.size() && glyph < font.glyph_count; ++at) {
    // 0xFF and 0xFE never occur in UTF-8, so they can be told from text byte by byte. The reset
    // drops a half-read character, which would otherwise run into the next glyph's list.
    if (bytes[at] == 0xFF) {
      ++glyph;
      in_sequences = false;
      decoder.reset();
    } else if (bytes[at] == 0xFE) {
      in_sequences = true;
      decoder.reset();
    } else {
      decoder.feed(bytes[at], [&](char32_t c) {
        // Characters within a sequence are still decoded, to keep in step, but claim nothing. The
        // replacement character claims no glyph either, even where the table lists it.
        if (!in_sequences && c != front_end::kReplacementCharacter) font.claim(c, glyph);
      });
    }
  }
}

// At least four digits, so 0x41 becomes U+0041; the longest result, with eight digits, fits the
// buffer.
std::string hex_code_point(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

ConsoleFont ConsoleFont::from_bytes(Bytes bytes, const std::string& source) {
  // Declared out here because bytes, and later font.bitmaps, point into it until the rows have
  // been copied.
  std::vector<std::uint8_t> inflated;
  if (is_gzip(bytes)) {
    inflated = gunzip(bytes, source);
    bytes = inflated;
  }
  PsfFont font;
  if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    read_psf1(bytes, source, font);
  } else if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
             bytes[3] == 0x86) {
    read_psf2(bytes, source, font);
  } else {
    fail(source, _("not a PSF console font"));
  }

  // Row r of code c is at c * height + r; with a height of 16, the first row of code 65 is at
  // 1040.
  std::vector<std::uint32_t> rows(256 * static_cast<std::size_t>(font.height));
  std::string missing;
  int missing_count = 0;
  for (std::size_t code = 0; code < 256; ++code) {
    const char32_t shown = kCp437Glyphs[code];
    const auto found = font.glyph_of.find(shown);
    if (found == font.glyph_of.end()) {
      // All the missing codes are counted but only the first eight named, so the message stays
      // short and its number is still right.
      if (missing_count++ < 8) {
        missing += (missing.empty() ? "" : ", ") + std::to_string(code) + " (" +
                   hex_code_point(shown) + ")";
      }
      continue;
    }
    const Bytes bitmap =
        font.bitmaps.subspan(found->second * font.bytes_per_glyph(), font.bytes_per_glyph());
    const std::size_t row_bytes = font.bytes_per_row();
    // The padding is at the low end of a row. With a width of 9, two bytes leave 7 unused bits: FF
    // 80 reads as 0xFF80 and shifts down to 0x1FF, nine set pixels with the rightmost in bit 0.
    const auto unused_bits =
        static_cast<unsigned>(row_bytes * 8 - static_cast<std::size_t>(font.width));
    for (std::size_t row = 0; row < static_cast<std::size_t>(font.height); ++row) {
      std::uint32_t bits = 0;
      for (std::size_t b = 0; b < row_bytes; ++b) bits = bits << 8 | bitmap[row * row_bytes + b];
      rows[code * static_cast<std::size_t>(font.height) + row] = bits >> unused_bits;
    }
  }
  if (missing_count > 0) {
    fail(source, translation::fill(_("no glyph for %s code page 437 code(s): %s"),
                                   {std::to_string(missing_count),
                                    missing + (missing_count > 8 ? ", ..." : "")}));
  }
  return ConsoleFont(font.width, font.height, std::move(rows));
}

namespace {

std::string kind_of_file(mode_t mode) {
  if (S_ISDIR(mode)) return _("a directory");
  if (S_ISCHR(mode)) return _("a character device");
  if (S_ISBLK(mode)) return _("a block device");
  if (S_ISFIFO(mode)) return _("a FIFO");
  if (S_ISSOCK(mode)) return _("a socket");
  return _("not a regular file");
}

// Closes the font file on every way out.
struct OpenFile {
  // Owned, and -1 when the open failed. A copy would close the same descriptor twice.
  int fd;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ConsoleFont ConsoleFont::from_file(const std::string& path) {
  // Added to the messages about opening and reading the file, but not to those of from_bytes,
  // which concern its contents.
  const std::string advice = path == kDefaultFontPath
                                 ? _("; install Debian's console-data package, or name a PSF "
                                     "font file with PELIMORA_FONT")
                                 : _("; name a PSF font file with PELIMORA_FONT");
  // Without blocking: a FIFO would otherwise hold the start until a writer came.
  const OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) {
    fail(path, translation::fill(_("cannot be opened: %s%s"), {std::strerror(errno), advice}));
  }
  struct stat status {};
  // Asks about the open descriptor, not the path, so the checks hold for the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(file.fd, &status) != 0) {
    fail(path, translation::fill(_("cannot be read: %s%s"), {std::strerror(errno), advice}));
  }
  if (!S_ISREG(status.st_mode)) {
    fail(path,
         translation::fill(_("is %s, not a font file%s"), {kind_of_file(status.st_mode), advice}));
  }
  const auto too_large = [&] {
    fail(path, translation::fill(_("is larger than 1 MiB: not a console font%s"), {advice}));
  };
  // Refuses a large file by its stated size, before the buffer is allocated.
  if (static_cast<std::uintmax_t>(status.st_size) > kLargestFont) too_large();
  // The file may grow while it is read: never more than the limit and one byte.
  std::vector<std::uint8_t> bytes(kLargestFont + 1);
  std::size_t size = 0;
  // A read may return less than asked, so it goes on to the end of the file or a full buffer. An
  // interrupted read is simply tried again.
  while (size < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(path, translation::fill(_("cannot be read: %s%s"), {std::strerror(errno), advice}));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  // True only when the extra byte was filled, that is at 1048577 bytes; a file of exactly 1 MiB
  // passes.
  if (size > kLargestFont) too_large();
  bytes.resize(size);
  // The buffer may go once this returns, because the font keeps its own rows.
  return from_bytes(bytes, path);
}

}  // namespace pelimora::pixels
