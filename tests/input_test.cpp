// The input dialogues: the prompt with its "? ", where the cursor goes after Enter, what is
// stored, and the redo messages for a line that is not one item or holds a number too large.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "console/keyboard.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora {
namespace {

const std::string kRedo{"Recommencer depuis le début"_cp437};
const std::string kOverflow{"Dépassement de capacité"_cp437};

struct InputTest : ::testing::Test {
  scripted::ScriptedPlatform platform;
  Console console{platform};

  std::string row(int row) {
    std::string text;
    for (const Cell& cell : console.screen().state().cells[static_cast<std::size_t>(row - 1)]) {
      text += static_cast<char>(cell.character);
    }
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  void expect_cursor(int row, int column) {
    EXPECT_EQ(console.screen().state().cursor_row, row);
    EXPECT_EQ(console.screen().state().cursor_column, column);
  }
};

// A flood of keys (a stuck key, a pasted file) is taken in no faster than the program reads it:
// the backlog stays bounded, the rest waits with the platform, and every key comes in order.
TEST_F(InputTest, AFloodOfKeysWaitsBeyondTheBacklogAndNoneIsLost) {
  std::vector<KeyEvent> flood;
  std::string typed;
  for (std::size_t i = 0; i < 3 * Keyboard::kBacklog; ++i) {
    const auto code = static_cast<std::uint8_t>('a' + i % 26);
    typed += static_cast<char>(code);
    for (const KeyEvent& event : scripted::character_key(code)) flood.push_back(event);
  }
  platform.at(0, flood);
  console.statement_step();
  EXPECT_EQ(console.keyboard().size(), Keyboard::kBacklog);
  std::string read;
  for (std::size_t looks = 0; read.size() < typed.size() && looks < 2 * typed.size(); ++looks) {
    read += console.poll_key();
    EXPECT_LE(console.keyboard().size(), Keyboard::kBacklog);
  }
  EXPECT_EQ(read, typed);
}

TEST_F(InputTest, NumberAfterThePromptAndQuestionMark) {
  float value = 9.0f;
  platform.type("42\r");
  console.input_number("", value);
  EXPECT_EQ(value, 42.0f);
  EXPECT_EQ(row(1), "? 42");
  expect_cursor(2, 1);

  const std::string prompt{"Entrez une valeur de temporisation : "_cp437};
  platform.type(" 2 5 \r");
  console.input_number(prompt, value);
  EXPECT_EQ(value, 25.0f);
  EXPECT_EQ(row(2), prompt + "?  2 5");
  expect_cursor(3, 1);
}

TEST_F(InputTest, EmptyLineReadsZeroAndTheEmptyString) {
  float value = 9.0f;
  std::string text = "old";
  platform.type("\r\r");
  console.input_number("", value);
  console.input_string("", text);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(text, "");
  expect_cursor(3, 1);
}

TEST_F(InputTest, LineThatIsNotOneNumberIsAskedAgain) {
  for (const std::string_view bad : {"12abc", "2,5", "abc"}) {
    scripted::ScriptedPlatform keys;
    Console asking{keys};
    float value = 9.0f;
    keys.type(bad);
    keys.type("\r");
    keys.when_waiting([&] { EXPECT_EQ(value, 9.0f) << "target unchanged before the redo"; });
    keys.type("5\r");
    asking.input_number("N", value);
    EXPECT_EQ(value, 5.0f) << bad;
    EXPECT_EQ(keys.trimmed_row(1), "N? " + std::string(bad)) << bad;
    EXPECT_EQ(keys.trimmed_row(2), "") << bad;
    EXPECT_EQ(keys.trimmed_row(3), kRedo) << bad;
    EXPECT_EQ(keys.trimmed_row(4), "N? 5") << bad;
    EXPECT_EQ(asking.screen().state().cursor_row, 5) << bad;
  }
}

TEST_F(InputTest, NumberTooLargeReportsTheOverflowBeforeTheRedo) {
  float value = 9.0f;
  platform.type("1E39\r1\r");
  console.input_number("", value);
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(row(1), "? 1E39");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), kOverflow);
  EXPECT_EQ(row(4), kRedo);
  EXPECT_EQ(row(5), "? 1");
  expect_cursor(6, 1);
}

TEST_F(InputTest, StringItemOrRedo) {
  struct Case {
    std::string_view typed;
    std::string_view item;  // after one redo when the first line is refused
    bool redone;
  };
  const Case cases[] = {
      {" \"ab,c\" \r", "ab,c", false},
      {"ab,c\rxy\r", "xy", true},
      {"  ab  \r", "ab", false},
      {"\"ab\"c\rd\r", "d", true},
  };
  for (const Case& c : cases) {
    scripted::ScriptedPlatform keys;
    Console asking{keys};
    std::string text = "old";
    keys.type(c.typed);
    asking.input_string("", text);
    EXPECT_EQ(text, c.item) << c.typed;
    EXPECT_EQ(keys.trimmed_row(3) == kRedo, c.redone) << c.typed;
  }
}

TEST_F(InputTest, NewLineGoesBelowTheRowOfTheEditingCursor) {
  std::string text;
  // 85 characters from column 3 end on row 2; Enter with the cursor back on row 1.
  platform.type(std::string(85, 'x'));
  platform.when_waiting(scripted::plain_key(scan::kHome));
  platform.type("\r");
  console.input_string("", text);
  EXPECT_EQ(text.size(), 85u);
  expect_cursor(2, 1);

  // A text that ends in column 80 leaves no empty row.
  console.locate(10, 1);
  platform.type(std::string(78, 'y') + "\r");
  console.input_string("", text);
  expect_cursor(11, 1);
  EXPECT_EQ(row(11), "");
}

TEST_F(InputTest, BreakWritesRuptureRightAfterTheTypedText) {
  float value = 0.0f;
  platform.type("12");
  platform.when_waiting(scripted::plain_key(scan::kHome));
  platform.when_waiting(scripted::plain_key(scan::kBreak, kCtrl));
  console.run([&] { console.input_number("", value); });
  EXPECT_EQ(row(1), "? 12*Rupture*");
  EXPECT_EQ(row(2), std::string{"Appuyez sur une touche pour retourner au système"_cp437});
}

}  // namespace
}  // namespace pelimora
