#include "platform/translation/translate.hpp"

#include <libintl.h>

namespace pelimora::translation {

const char* translate(const char* english) {
  // gettext gives the catalogue's header for the empty text.
  if (english[0] == '\0') return english;
  return ::dgettext(kDomain, english);
}

}  // namespace pelimora::translation
