#include "platform/terminal/render_utf8.hpp"

namespace pelimora::terminal {

std::string printable_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto unit = static_cast<unsigned char>(utf8[i]);
    // C1 controls are U+0080..U+009F, in UTF-8 the lead byte C2 and a second byte 80..9F.
    const bool c1 = unit == 0xC2 && i + 1 < utf8.size() &&
                    static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    if (c1) ++i;
    out += unit < 0x20 || unit == 0x7F || c1 ? '?' : utf8[i];
  }
  return out;
}

}  // namespace pelimora::terminal
