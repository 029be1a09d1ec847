#pragma once

// The messages the program shows to a person (errors, notices, --help) are written in English in
// the sources and looked up in the translations: wrap each in _() where it is shown, or in N_()
// where it is only named (a table of texts) and shown later through translate(). The console's
// own texts are the program's and are never wrapped. A message with values takes %s in its text,
// filled in by fill(), so that a translation can move them: "cannot open %s: %s", and
// "%2$s ... %1$s" in a translation that needs the other order.

#include <initializer_list>
#include <string>
#include <string_view>

#define _(text) ::pelimora::translation::translate(text)
#define N_(text) text

namespace pelimora::translation {

// The translation's domain: the .mo files' name, pelimora.mo.
inline constexpr const char* kDomain = "pelimora";

// The text in the user's language, or the English one when there is no translation.
const char* translate(const char* english);

// The pattern with each %s replaced by the next value (%N$s by the Nth), and %% by %.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// What a Linux program's main() calls first: the language of its messages follows LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG, from the translations installed at locale_dir_from_executable
// (relative to the executable's folder), or from the build tree's when run from it. The rest of
// the locale (numbers, characters) stays C: the program's output is the same everywhere.
void follow_user_language(const char* locale_dir_from_executable);

}  // namespace pelimora::translation
