// The line editor: each editing key's effect on the text and the edit position, the echo on the
// screen as the text wraps and scrolls, the length limit, the modes and the break request.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/key_codes.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora {
namespace {

using Key = std::vector<KeyEvent>;
using scripted::character_key;
using scripted::plain_key;

// Keeps the low five bits: 'r' is 0x72 and becomes 0x12, the code of Ctrl+R. It serves for ']' and
// '\\' too, which become 0x1D and 0x1C.
Key ctrl(char letter) {
  return character_key(static_cast<std::uint8_t>(letter & 0x1F));
}
Key chr(std::uint8_t code) {
  return character_key(code);
}

// Enter, Backspace, Tab and Escape are keys with a character code, so kBackspace and ctrl('h') are
// the same key here. The keys from kLeft on have no character and are known by scan code and
// modifiers.
const Key kEnter = chr(13);
const Key kBackspace = chr(8);
const Key kTab = chr(9);
const Key kEscape = chr(27);
const Key kLeft = plain_key(scan::kLeft);
const Key kRight = plain_key(scan::kRight);
const Key kHome = plain_key(scan::kHome);
const Key kEnd = plain_key(scan::kEnd);
const Key kIns = plain_key(scan::kInsert);
const Key kDel = plain_key(scan::kDelete);
const Key kCtrlLeft = plain_key(scan::kLeft, kCtrl);
const Key kCtrlRight = plain_key(scan::kRight, kCtrl);
const Key kCtrlEnd = plain_key(scan::kEnd, kCtrl);

// Typed text and single keys, one key per wait of the editor.
struct Keys {
  // Left implicit, like the constructor below, so that a test can mix text and keys in one braced
  // list. The cast keeps a character above 127 from turning into a negative number.
  Keys(const char* text) {
    for (const char c : std::string_view(text)) steps.push_back(chr(static_cast<std::uint8_t>(c)));
  }
  // One step, even though the key may hold several events: they are delivered together at one
  // wait.
  Keys(Key key) { steps.push_back(std::move(key)); }
  std::vector<Key> steps;
};

struct LineEditorTest : ::testing::Test {
  // Must stay ahead of console, which is constructed from it.
  scripted::ScriptedPlatform platform;
  Console console{platform};

  // Only queues the keys. It has to run before read_line, which takes one key at each wait and
  // does not return until Enter arrives.
  void script(std::initializer_list<Keys> keys) {
    for (const Keys& piece : keys) {
      for (const Key& key : piece.steps) platform.when_waiting(key);
    }
  }
  // The line read from the keys, which the test ends with Enter.
  std::string read(std::initializer_list<Keys> keys) {
    script(keys);
    return console.read_line();
  }
  const ConsoleState& state() { return console.screen().state(); }
  // Rows count from 1 as on the screen, the cells from 0. On a blank row find_last_not_of gives
  // npos, and npos + 1 wraps to 0, so the whole text is erased and the result is empty.
  std::string row(int row) {
    std::string text;
    for (const Cell& cell : state().cells[static_cast<std::size_t>(row - 1)]) {
      text += static_cast<char>(cell.character);
    }
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

// The list in keys does not own its elements; they live as long as the table of cases in the test.
// The position counts from 0, so position 3 is screen column 4.
struct EditCase {
  const char* name;
  std::initializer_list<Keys> keys;
  std::string line;
  int position;  // where Enter found the edit position
};

TEST_F(LineEditorTest, EditingKeysGiveTheLineAndPosition) {
  // The cases on insert mode type a character afterwards to tell the modes apart: after abc, Ins
  // and Left, an X gives abX when overwriting but would give abXc when inserting. A word starts
  // after any blank or punctuation: in "ab cd-ef" Ctrl+Right goes from 0 to 3, then to 6 behind
  // the hyphen.
  const EditCase cases[] = {
      {"typing", {"abc"}, "abc", 3},
      {"overwrite", {"abc", kLeft, kLeft, "X"}, "aXc", 2},
      {"overwrite extends at the end", {"ab", kLeft, "XYZ"}, "aXYZ", 4},
      {"insert", {"abc", kHome, kIns, "XY"}, "XYabc", 2},
      {"Ctrl+R inserts too", {"abc", kLeft, ctrl('r'), "X"}, "abXc", 3},
      {"Ins again overwrites", {"abc", kHome, kIns, kIns, "X"}, "Xbc", 1},
      {"Left ends insert", {"abc", kIns, kLeft, "X"}, "abX", 3},
      {"Right ends insert", {"abc", kHome, kIns, kRight, "X"}, "aXc", 2},
      {"Home ends insert", {"abc", kIns, kHome, "X"}, "Xbc", 1},
      {"End ends insert", {"abc", kHome, kIns, kEnd, kLeft, "X"}, "abX", 3},
      {"Ctrl+J ends insert and is ignored", {"ab", kHome, kIns, ctrl('j'), "X"}, "Xb", 1},
      {"Ctrl+Left ends insert", {"ab cd", kIns, kCtrlLeft, "X"}, "ab Xd", 4},
      {"Escape ends insert", {"ab", kIns, kEscape, "X", kHome, "Y"}, "Y", 1},
      {"Backspace keeps insert", {"abc", kLeft, kIns, kBackspace, "X"}, "aXc", 2},
      {"Del keeps insert", {"abc", kHome, kIns, kDel, "X"}, "Xbc", 1},
      {"Tab keeps insert", {"ab", kHome, kIns, kTab, "X"}, "        Xab", 9},
      {"Ctrl+T keeps insert", {"ab", kHome, kIns, ctrl('t'), ctrl('t'), "X"}, "Xab", 1},
      {"Backspace", {"abc", kBackspace}, "ab", 2},
      {"Backspace in the middle", {"abc", kLeft, kBackspace}, "ac", 1},
      {"Backspace at the start deletes under the cursor", {"abc", kHome, kBackspace}, "bc", 0},
      {"Backspace on nothing", {kBackspace}, "", 0},
      {"Ctrl+H", {"abc", ctrl('h')}, "ab", 2},
      {"Del", {"abc", kHome, kDel}, "bc", 0},
      {"Del at the end", {"abc", kDel}, "abc", 3},
      {"Left at the start", {"a", kHome, kLeft, "X"}, "X", 1},
      {"Ctrl+] is Left", {"abc", ctrl(']'), "X"}, "abX", 3},
      {"Right at the end appends a blank", {"ab", kRight, kRight}, "ab  ", 4},
      {"Ctrl+backslash is Right", {"ab", kHome, ctrl('\\'), "X"}, "aX", 2},
      {"Ctrl+K and Ctrl+N", {"abc", ctrl('k'), "X", ctrl('n'), "Y"}, "XbcY", 4},
      {"Ctrl+Left to word starts", {"ab cd  ef", kCtrlLeft, kCtrlLeft}, "ab cd  ef", 3},
      {"Ctrl+Left past the first word", {"ab, cd", kCtrlLeft, kCtrlLeft, kCtrlLeft}, "ab, cd", 0},
      {"Ctrl+Left from inside a word", {"abc def", kLeft, kCtrlLeft}, "abc def", 4},
      {"Ctrl+B", {"ab cd", ctrl('b')}, "ab cd", 3},
      {"Ctrl+Right to word starts", {"ab cd-ef", kHome, kCtrlRight, kCtrlRight}, "ab cd-ef", 6},
      {"Ctrl+Right past the last word", {"ab cd", kHome, kCtrlRight, kCtrlRight}, "ab cd", 5},
      {"Ctrl+F", {"ab cd", kHome, ctrl('f')}, "ab cd", 3},
      {"Ctrl+End deletes to the end", {"abcdef", kHome, kRight, kRight, kCtrlEnd}, "ab", 2},
      {"Ctrl+E", {"abcdef", kLeft, kLeft, ctrl('e')}, "abcd", 4},
      {"Escape empties the line", {"abc", kLeft, kEscape, "d"}, "d", 1},
      {"Ctrl+U", {"abc", ctrl('u')}, "", 0},
      {"Tab to the next multiple of 8", {"ab", kTab}, "ab      ", 8},
      {"Tab at a multiple of 8 writes 8 blanks", {"abcdefgh", kTab}, "abcdefgh        ", 16},
      {"Tab overwrites", {"abcdefghij", kHome, "x", kTab}, "x       ij", 8},
      {"Ctrl+I", {"a", ctrl('i')}, "a       ", 8},
      {"other control characters are typed",
       {ctrl('a'), ctrl('d'), ctrl('o'), ctrl('p'), ctrl('q'), ctrl('s'), ctrl('v'), ctrl('z')},
       "\x01\x04\x0F\x10\x11\x13\x16\x1A",
       8},
      {"code page 437 characters", {chr(130), chr(219)}, "\x82\xDB", 2},
  };
  for (const EditCase& c : cases) {
    // A fresh console per case makes the line start at row 1, column 1, which the column and cell
    // checks below rely on.
    scripted::ScriptedPlatform keys;
    Console editing{keys};
    for (const Keys& piece : c.keys) {
      for (const Key& key : piece.steps) keys.when_waiting(key);
    }
    keys.when_waiting(kEnter);
    EXPECT_EQ(editing.read_line(), c.line) << c.name;
    // Enter leaves the cursor at the edit position, and the screen shows the line itself.
    EXPECT_EQ(editing.screen().state().cursor_column, 1 + c.position) << c.name;
    std::string shown;
    // Compares exactly as many cells as the line has characters, since some lines end in blanks
    // that a trimmed row would lose.
    for (std::size_t i = 0; i < c.line.size(); ++i) {
      shown += static_cast<char>(editing.screen().state().cells[0][i].character);
    }
    EXPECT_EQ(shown, c.line) << c.name;
    // The cell just past the line must be blank: a deletion that failed to clear the old last
    // character would show here.
    EXPECT_EQ(editing.screen().state().cells[0][c.line.size()].character, ' ') << c.name;
  }
}

TEST_F(LineEditorTest, KeysWithoutAnEditBeepOrAreIgnored) {
  const Key beeping[] = {
      plain_key(scan::kUp),
      plain_key(scan::kDown),
      plain_key(scan::kPageUp),
      plain_key(scan::kPageDown),
      plain_key(scan::kHome, kCtrl),
      plain_key(scan::kPageDown, kCtrl),
      plain_key(scan::kTab, kShift),
      character_key('a', kAlt),
      ctrl('g'),
      ctrl('l'),
  };
  const Key ignored[] = {plain_key(scan::kF1), plain_key(scan::kF1 + 9), plain_key(scan::kF11),
                         plain_key(scan::kF12), plain_key(scan::kF1, kShift)};
  // Leaves the cursor on b in insert mode. The X typed at the end then gives aXb; had any key
  // switched the mode back, it would replace the b and give aX.
  script({"ab", kLeft, kIns});
  for (const Key& key : beeping) platform.when_waiting(key);
  for (const Key& key : ignored) platform.when_waiting(key);
  // Insert mode survived all of them.
  script({"X", kEnter});
  EXPECT_EQ(console.read_line(), "aXb");
  // The exact count also proves that the function keys stay silent.
  EXPECT_EQ(platform.bells(), static_cast<int>(std::size(beeping)));
}

// The prompt puts the line at column 3. After ab the Tab adds six blanks to reach position 8 of
// the line; counted from the screen's edge it would add only four.
TEST_F(LineEditorTest, TabStopsCountInTheLineNotOnTheScreen) {
  console.screen().output("? ");
  EXPECT_EQ(read({"ab", kTab, "c", kEnter}), "ab      c");
}

TEST_F(LineEditorTest, TheLineHoldsAtMost255Characters) {
  const std::string full(255, 'x');
  platform.type(full);
  // The second Tab starts at position 254, on the last x, and would reach 256. It is refused as a
  // whole, so that x stays.
  script({"y", kTab, kRight, kHome, "ab", kIns, "c", kEnd, kLeft, kTab, kEnter});
  // Overwriting inside a full line is allowed; y, the Tabs, Right at the end and the inserted c
  // are dropped with a beep each.
  EXPECT_EQ(console.read_line(), "ab" + std::string(253, 'x'));
  EXPECT_EQ(platform.bells(), 5);
}

TEST_F(LineEditorTest, EchoWrapsAndRedrawsAcrossRows) {
  console.locate(5, 76);
  // Seven characters from column 76: abcde on row 5, fg on row 6; an insert at the start pushes
  // the text across the wrap, and deleting three blanks the cells that the text left.
  script({"abcdefg", kHome, kIns, "12", kDel, kDel, kDel, kEnter});
  EXPECT_EQ(console.read_line(), "12defg");
  // Before the three deletions the rows held 12abc and defg. Row 6 must now show g alone, with the
  // three cells behind it blanked.
  EXPECT_EQ(row(5), std::string(75, ' ') + "12def");
  EXPECT_EQ(row(6), "g");
  EXPECT_EQ(state().cursor_row, 5);
  // The edit position is 2, after the inserted 12: column 76 + 2.
  EXPECT_EQ(state().cursor_column, 78);
}

TEST_F(LineEditorTest, EchoFollowsTheLineWhenTheScreenScrolls) {
  // After the prompt, row 24 has room for eight characters, columns 73 to 80; the other twelve
  // need a new row.
  console.locate(24, 71);
  console.screen().output("? ");
  // 20 characters from column 73 scroll the screen once; editing at the start then redraws
  // on row 23, where the start has gone.
  script({"abcdefghijklmnopqrst", kHome, "X", kEnd, kBackspace, kEnter});
  EXPECT_EQ(console.read_line(), "Xbcdefghijklmnopqrs");
  // Still one: the redraws for X and Backspace must not scroll again.
  EXPECT_EQ(console.screen().scroll_count(), 1u);
  EXPECT_EQ(row(23), std::string(70, ' ') + "? Xbcdefgh");
  EXPECT_EQ(row(24), "ijklmnopqrs");
  EXPECT_EQ(state().cursor_row, 24);
  // Of the 19 characters left, 8 stand on row 23 and 11 on row 24, so the cursor follows in column
  // 12.
  EXPECT_EQ(state().cursor_column, 12);
}

TEST_F(LineEditorTest, LineStartingAfterAFullRowBeginsOnTheNextRow) {
  // Fills row 1 to its last column. The line must take its start from row 2, or the redraws for
  // the inserted X and the Backspace would land in the wrong cells.
  console.screen().output(std::string(80, '-'));
  script({"ab", kHome, kIns, "X", kEnd, kBackspace, kEnter});
  EXPECT_EQ(console.read_line(), "Xa");
  EXPECT_EQ(row(1), std::string(80, '-'));
  EXPECT_EQ(row(2), "Xa");
}

TEST_F(LineEditorTest, TextEndingInColumn80LeavesTheWrapPending) {
  console.locate(3, 71);
  script({"0123456789", kEnter});
  console.read_line();
  EXPECT_EQ(state().cursor_row, 3);
  // Column 81 stands for a wrap not yet made: ten characters from column 71 fill column 80, and
  // the move to row 4 waits for the next character.
  EXPECT_EQ(state().cursor_column, 81);
  EXPECT_EQ(console.screen().scroll_count(), 0u);
}

TEST_F(LineEditorTest, CursorShapeShowsTheModeWhileEditing) {
  std::vector<CursorShape> shapes;
  // Runs as a step of its own between the keys, so it sees the cursor after the previous key has
  // been handled.
  const auto look = [&] { shapes.push_back(platform.view().cursor); };
  platform.when_waiting(look);
  platform.when_waiting(kIns);
  platform.when_waiting(look);
  platform.when_waiting(kLeft);
  platform.when_waiting(look);
  platform.when_waiting(kEnter);
  console.read_line();
  // No wait follows the end of the line, so the screen has to be presented by hand before the view
  // shows the hidden cursor.
  console.screen().present();
  shapes.push_back(platform.view().cursor);
  EXPECT_EQ(shapes, (std::vector{CursorShape::Overwrite, CursorShape::Insert,
                                 CursorShape::Overwrite, CursorShape::Hidden}));
}

TEST_F(LineEditorTest, CtrlTTogglesTheLegend) {
  std::vector<bool> shown;
  platform.when_waiting(ctrl('t'));
  // The legend starts hidden, so the first Ctrl+T shows it. The a typed later is the whole line,
  // which proves that neither toggle added text.
  platform.when_waiting([&] { shown.push_back(console.screen().legend_shown()); });
  platform.when_waiting(ctrl('t'));
  platform.when_waiting([&] { shown.push_back(console.screen().legend_shown()); });
  script({"a", kEnter});
  EXPECT_EQ(console.read_line(), "a");
  EXPECT_EQ(shown, (std::vector{true, false}));
}

TEST_F(LineEditorTest, BreakRequestStopsWithTheCursorAfterTheText) {
  for (const Key& brk : {ctrl('c'), plain_key(scan::kBreak, kCtrl)}) {
    scripted::ScriptedPlatform keys;
    Console editing{keys};
    editing.locate(2, 75);
    // Home takes the cursor back to row 2 before the break, so the position checked below can only
    // come from the break moving it behind the text: six characters fill columns 75 to 80 and two
    // go on row 3, leaving column 3.
    for (const Keys& piece : {Keys("abcdefgh"), Keys(kHome), Keys(kIns), Keys(brk)}) {
      for (const Key& key : piece.steps) keys.when_waiting(key);
    }
    EXPECT_THROW(editing.read_line(), BreakRequested);
    EXPECT_EQ(editing.screen().state().cursor_row, 3);
    EXPECT_EQ(editing.screen().state().cursor_column, 3);
    editing.screen().present();
    EXPECT_EQ(keys.view().cursor, CursorShape::Hidden);
  }
}

TEST_F(LineEditorTest, PrinterEchoGetsTheFinishedLineOnly) {
  console.screen().set_printer_echo(true);
  console.screen().output("? ");
  script({"abc", kBackspace, "d", kHome, "x", kEnter});
  EXPECT_EQ(console.read_line(), "xbd");
  // read_line does not end the printed line itself; the \r\n expected below comes from this call.
  // The deleted c and the overwritten a never reach the printer.
  console.screen().new_line();
  EXPECT_EQ(platform.printer_output(), "? xbd\r\n");
}

}  // namespace
}  // namespace pelimora
