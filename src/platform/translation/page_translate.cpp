// The page's lookup: the same choice as gettext's, the C library's LC_MESSAGES, which the page
// sets to its language, read from the catalogue compiled in.
#include <algorithm>
#include <clocale>
#include <cstring>
#include <string_view>

#include "platform/translation/compiled_catalogue.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::translation {

const char* translate(const char* english) {
  const char* language = std::setlocale(LC_MESSAGES, nullptr);
  if (language == nullptr || !std::string_view(language).starts_with("fr")) return english;
  const auto found = std::lower_bound(kFrenchCatalogue.begin(), kFrenchCatalogue.end(), english,
                                      [](const CompiledMessage& message, const char* text) {
                                        return std::strcmp(message.english, text) < 0;
                                      });
  if (found == kFrenchCatalogue.end() || std::strcmp(found->english, english) != 0) return english;
  return found->translated;
}

}  // namespace pelimora::translation
