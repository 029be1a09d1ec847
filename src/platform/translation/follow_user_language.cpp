#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <system_error>

#include "platform/translation/translate.hpp"

namespace pelimora::translation {

void follow_user_language(const char* locale_dir_from_executable) {
  std::setlocale(LC_MESSAGES, "");
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  // The build tree keeps its compiled catalogues in locale/ beside the programs.
  std::filesystem::path catalogues = folder / "locale";
  if (!std::filesystem::is_directory(catalogues, error))
    catalogues = (folder / locale_dir_from_executable).lexically_normal();
  ::bindtextdomain(kDomain, catalogues.c_str());
  // The translations come out in UTF-8 whatever LC_CTYPE says, as everything else the program
  // writes does.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
}

}  // namespace pelimora::translation
