#include <cmath>
#include <cstdint>

#include "activities/activities.hpp"

namespace pelimora {
namespace {

// How long one pass of the delay lasts, whatever the machine: 1000 passes make 0.1 s a step.
constexpr std::int64_t kDelayPassNs = 100'000;
// A single-precision counter stops growing at 2 to the power 24, so a longer delay could never
// end; every delay stops there.
constexpr float kMostDelayPasses = 16'777'216;

// The passes of a delay: the whole part of the typed value, none below 1.
std::int64_t delay_passes(float delay_count) {
  if (!(delay_count >= 1)) return 0;
  return static_cast<std::int64_t>(std::fmin(std::trunc(delay_count), kMostDelayPasses));
}

constexpr float kLastStep = 7;

}  // namespace

// One lit LED runs from LED 0 to LED 7 over and over; the keyboard is looked at once a sweep.
void chaser(Program& program) {
  float delay_count = 0;
  program.step().clear_screen();
  program.step().input_number("Entrez une valeur de temporisation : ", delay_count);
  program.step().locate(21, 1);
  program.console.print_string("Appuyez sur une touche pour terminer ...", PrintEnd::NewLine);
  for (;;) {
    program.step();
    float step_index = 0;
    while (step_index <= kLastStep) {
      program.step();
      program.write_leds(std::pow(2.0f, step_index));
      // The delay is one wait: keys reach the buffer without shortening it, and a pause request
      // waits until it is over.
      program.step().wait_ignoring_keys(delay_passes(delay_count) * kDelayPassNs);
      program.step();
      step_index = step_index + 1;
    }
    if (!program.step().poll_key().empty()) break;
  }
  program.step();
  program.write_leds(0);
}

}  // namespace pelimora
