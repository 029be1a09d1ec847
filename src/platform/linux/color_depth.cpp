/*
 * Picks the color depth from two strings: colorterm must match exactly and wins over term, which
 * need only contain "256color"; null counts as empty, and Basic is the fallback.
 */
#include "platform/linux/color_depth.hpp"

#include <string_view>

namespace pelimora::linux_platform {

terminal::ColorDepth color_depth_of(const char* term, const char* colorterm) {
  const std::string_view colors = colorterm != nullptr ? colorterm : "";
  if (colors == "truecolor" || colors == "24bit") return terminal::ColorDepth::TrueColor;
  const std::string_view name = term != nullptr ? term : "";
  if (name.find("256color") != std::string_view::npos) return terminal::ColorDepth::Palette256;
  return terminal::ColorDepth::Basic;
}

}  // namespace pelimora::linux_platform
