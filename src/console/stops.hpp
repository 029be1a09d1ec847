#pragma once
// The ways a run ends. Each is thrown where it happens and unwinds to Console::run, which shows
// what the ending shows and ends the run.

#include <cstdint>
#include <source_location>

namespace pelimora {

enum class ErrorCode : std::uint8_t {
  IllegalFunctionCall = 5,  // "Appel de fonction interdit"
  Overflow = 6,             // "Dépassement de capacité"
};

// A run-time error: stops the program with the error report.
struct RunTimeError {
  ErrorCode code;
  std::source_location where;
};

// A break request read by an input line.
struct BreakRequested {};

// The program ends at once, silently (menu entry 7, or input that has ended for good).
struct ProgramEnd {};

}  // namespace pelimora
