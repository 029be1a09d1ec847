#pragma once
// Scenario tests: a whole run of the program on the scripted platform, keys in, and the screen,
// the LED bytes and whether the run came to its end out.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_program.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora::scenario {

inline constexpr std::uint16_t kPort = 888;
using Bytes = std::vector<std::uint8_t>;
inline constexpr std::int64_t kSecondNs = 1'000'000'000;

class Scenario {
 public:
  scripted::ScriptedPlatform platform;
  bool ended = false;

  // Answers the address dialogue with 888, so that the menu comes next.
  Scenario& at_menu() { return type("888\r"); }
  Scenario& type(std::string_view cp437_text) {
    platform.type(cp437_text);
    return *this;
  }
  // Keys that all arrive in one go, while the program waits.
  Scenario& type_at_once(std::string_view cp437_text) {
    std::vector<KeyEvent> events;
    for (const char c : cp437_text) {
      const auto key = scripted::character_key(static_cast<std::uint8_t>(c));
      events.insert(events.end(), key.begin(), key.end());
    }
    return press(events);
  }
  Scenario& press(const std::vector<KeyEvent>& events) {
    platform.when_waiting(events);
    return *this;
  }
  // Keys at a virtual time: unlike the keys typed when the program waits, these let timed waits
  // run their course until then.
  Scenario& type_at(std::int64_t time_ns, std::string_view cp437_text) {
    for (const char c : cp437_text) {
      platform.at(time_ns, scripted::character_key(static_cast<std::uint8_t>(c)));
    }
    return *this;
  }
  Scenario& press_at(std::int64_t time_ns, const std::vector<KeyEvent>& events) {
    platform.at(time_ns, events);
    return *this;
  }
  // Runs the action the next time the program waits, in place of a key.
  Scenario& then(std::function<void()> action) {
    platform.when_waiting(std::move(action));
    return *this;
  }
  Scenario& run() {
    run_program(platform);
    ended = true;
    return *this;
  }

  std::vector<std::uint8_t> led_bytes() const {
    std::vector<std::uint8_t> bytes;
    for (const auto& write : platform.led_writes()) bytes.push_back(write.value);
    return bytes;
  }
  std::string row(int row) const { return platform.trimmed_row(row); }
  // The first row, from the top, that holds the text.
  int row_with(std::string_view text) const {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (platform.row(row).find(text) != std::string::npos) return row;
    }
    return 0;
  }

  // The text at a place, each cell in the given colour on black.
  ::testing::AssertionResult shows(int row, int column, std::string_view text,
                                   std::uint8_t color) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int at_column = column + static_cast<int>(i);
      const Cell cell = platform.cell(row, at_column);
      if (cell.character != static_cast<std::uint8_t>(text[i]) || cell.attribute != color) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << at_column << ": character " << int{cell.character}
               << " colour " << int{cell.attribute} << ", expected "
               << int{static_cast<std::uint8_t>(text[i])} << " colour " << int{color};
      }
    }
    return ::testing::AssertionSuccess();
  }
  // The menu back, asking for a choice, with what has been typed at its prompt.
  ::testing::AssertionResult at_menu_prompt(std::string_view typed) const {
    return shows(21, 35, "Choix : ? " + std::string(typed), 15);
  }
};

// Rows 1 to 24 blank.
inline bool screen_blank(const scripted::ScriptedPlatform& platform) {
  for (int row = 1; row <= 24; ++row) {
    if (!platform.trimmed_row(row).empty()) return false;
  }
  return true;
}

}  // namespace pelimora::scenario
