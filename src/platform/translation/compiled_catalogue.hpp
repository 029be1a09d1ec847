#pragma once
// A catalogue compiled into the program, for the page, whose C library cannot read a .mo: its
// messages sorted by their English text (in strcmp's order), each with its translation.

#include <span>

namespace pelimora::translation {

struct CompiledMessage {
  const char* english;
  const char* translated;
};

// The French catalogue, po/fr.po, made at build time (compile_catalogue.mjs).
extern const std::span<const CompiledMessage> kFrenchCatalogue;

}  // namespace pelimora::translation
