/*
 * Measures text by counting the bytes that start a character and cuts only at such bytes, so no
 * UTF-8 character is split.
 */
#include "platform/front_end/notice_lines.hpp"

#include <algorithm>

#include "platform/front_end/utf8.hpp"

namespace pelimora::front_end {
namespace {

// Columns of UTF-8 text: one per character.
int columns_of(std::string_view utf8) {
  return static_cast<int>(
      std::count_if(utf8.begin(), utf8.end(), [](char b) { return !is_continuation(b); }));
}

// Byte offset of the first character past the first `columns` characters.
std::size_t offset_after(std::string_view utf8, int columns) {
  std::size_t offset = 0;
  for (int seen = 0; offset < utf8.size(); ++offset) {
    if (!is_continuation(utf8[offset]) && seen++ == columns) break;
  }
  return offset;
}

}  // namespace

void wrap_notice(std::string_view notice, int width, std::vector<std::string>& lines) {
  while (columns_of(notice) > width) {
    const std::size_t limit = offset_after(notice, width);
    // The search includes the character just past the line: at width 5, "hello world" has its
    // blank at offset 5 and breaks into "hello" and "world".
    const std::size_t blank = notice.rfind(' ', limit);
    // A cut at offset 0 would add an empty line, so a leading blank does not count.
    const std::size_t cut = blank != std::string_view::npos && blank > 0 ? blank : limit;
    lines.emplace_back(notice.substr(0, cut));
    notice.remove_prefix(cut);
    if (!notice.empty() && notice.front() == ' ') notice.remove_prefix(1);
  }
  lines.emplace_back(notice);
}

void mark_cut(std::string& line, int width) {
  if (width < 1) return;
  // Leaves one column for the "…"; a line already shorter keeps all its characters.
  line.resize(offset_after(line, width - 1));
  line += "…";
}

}  // namespace pelimora::front_end
