/*
 * Drives a Screen with text, control codes and cursor moves, then checks the cell grid, the cursor
 * and what reaches the platform. Cells and cursor are read straight from the screen's state, while
 * row text comes from the platform and so needs a present first. Rows and columns count from 1,
 * and column 81 means that a row is full and the wrap is still to come. Rows 1 to 24 scroll and
 * clear together, and row 25 stays apart from them. The last tests use a platform of their own
 * that records the line-by-line transcript and counts the views shown.
 */
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "console/stops.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora {
namespace {

using scripted::ScriptedPlatform;

class ScreenTest : public ::testing::Test {
 protected:
  // Row text as shown, trailing blanks removed.
  std::string row(int r) {
    // The platform knows just the last view handed to it, so without this the text would be stale.
    screen.present();
    return platform.trimmed_row(r);
  }
  // Needs no present, as it reads the screen's own grid. The column must be 1 to 80: the cursor
  // may stand at 81, but the grid has no such cell.
  Cell cell(int r, int c) const {
    return screen.state().cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }
  std::pair<int, int> cursor() const {
    return {screen.state().cursor_row, screen.state().cursor_column};
  }
  // Fills rows 1..24 with a letter per row, so that moves and scrolls show.
  void fill_rows() {
    // Row 1 gets 'A' and row 24 gets 'X'. The 80th letter of row 24 doesn't scroll, since the wrap
    // waits, so the cursor ends at row 24, column 81.
    for (int r = 1; r <= 24; ++r) {
      screen.locate(r, 1);
      screen.output(std::string(80, static_cast<char>('A' + r - 1)));
    }
  }

  // Declared before the screen because members are built in this order and the screen is built on
  // the platform.
  ScriptedPlatform platform;
  Screen screen{platform};
};

struct ControlCase {
  int row, column;
  std::uint8_t code;
  int expected_row, expected_column;
};

class ControlCodes : public ScreenTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCodes, MoveTheCursorWithoutDrawing) {
  const ControlCase& c = GetParam();
  fill_rows();
  // A copy, not a reference, or the comparison below would set the grid against itself. The
  // letters filled in beforehand make even a stray blank show up as a difference.
  const CellGrid before = screen.state().cells;
  screen.move_cursor(c.row, c.column);
  screen.put_char(c.code);
  EXPECT_EQ(cursor(), std::make_pair(c.expected_row, c.expected_column));
  EXPECT_EQ(screen.state().cells, before);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ControlCodes,
    ::testing::Values(ControlCase{5, 10, 7, 5, 10},                                 // bell
                      ControlCase{5, 10, 10, 6, 1}, ControlCase{5, 10, 13, 6, 1},   // new line
                      ControlCase{5, 10, 11, 1, 1},                                 // home
                      ControlCase{5, 10, 28, 5, 11}, ControlCase{5, 80, 28, 6, 1},  // right
                      ControlCase{24, 80, 28, 24, 80},  //   stays on row 24
                      ControlCase{5, 10, 29, 5, 9}, ControlCase{5, 1, 29, 4, 80},  // left
                      ControlCase{1, 1, 29, 1, 1},  //   stays on row 1
                      ControlCase{5, 10, 30, 4, 10}, ControlCase{1, 10, 30, 1, 10},      // up
                      ControlCase{5, 10, 31, 6, 10}, ControlCase{24, 10, 31, 24, 10}));  // down

TEST_F(ScreenTest, BellSoundsThroughThePlatform) {
  screen.put_char(7);
  EXPECT_EQ(platform.bells(), 1);
}

TEST_F(ScreenTest, FormFeedClearsLikeClearScreen) {
  fill_rows();
  screen.put_char(12);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(ScreenTest, CodesWithoutAnActionAreDrawnAsGlyphs) {
  // Built from a list of characters, so the leading 0 is an element and doesn't end the string as
  // it would in a literal.
  const std::string codes = {0, 1, 8, 14, 27, 32, 127, static_cast<char>(255)};
  screen.output(codes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(cell(1, static_cast<int>(i) + 1).character, static_cast<std::uint8_t>(codes[i]));
  }
  EXPECT_EQ(cursor(), std::make_pair(1, static_cast<int>(codes.size()) + 1));
}

struct TabCase {
  int column;
  int expected_row, expected_column;
};

class Tabs : public ScreenTest, public ::testing::WithParamInterface<TabCase> {};

// Stops lie 8 columns apart, at 9, 17 and so on up to 81. From column 5 the blanks reach 8 and the
// cursor lands on 9; from 80 a single blank leaves the wrap pending at 81. Starting at 81, the
// wrap happens first and the blanks go to row 2, ending at column 9.
TEST_P(Tabs, WriteAtLeastOneBlankUpToTheNextStop) {
  const TabCase& c = GetParam();
  // Filled with letters so that the blank checked below must have been written by the tab.
  screen.output(std::string(80, 'x'));
  screen.move_cursor(1, c.column);
  screen.put_char(9);
  EXPECT_EQ(cursor(), std::make_pair(c.expected_row, c.expected_column));
  EXPECT_EQ(cell(c.expected_row, c.expected_column - 1).character, ' ');
}

INSTANTIATE_TEST_SUITE_P(Stops, Tabs,
                         ::testing::Values(TabCase{1, 1, 9}, TabCase{5, 1, 9}, TabCase{9, 1, 17},
                                           TabCase{73, 1, 81}, TabCase{80, 1, 81},
                                           TabCase{81, 2, 9}));

TEST_F(ScreenTest, WrapWaitsForTheNextGlyph) {
  screen.output(std::string(80, 'a'));
  EXPECT_EQ(cursor(), std::make_pair(1, 81));
  // The state keeps column 81, while the view handed to the platform is held to 80.
  screen.present();
  EXPECT_EQ(platform.view().cursor_column, 80);  // the visible cursor stays on the row
  EXPECT_EQ(row(2), "");

  screen.put_char('b');
  EXPECT_EQ(row(2), "b");
  EXPECT_EQ(cursor(), std::make_pair(2, 2));
}

TEST_F(ScreenTest, NewLineAfterAFullRowLeavesNoEmptyRow) {
  screen.output(std::string(80, 'a'));
  // The pending wrap and the new line together move down one row, not two.
  screen.new_line();
  screen.put_char('b');
  EXPECT_EQ(row(2), "b");
}

TEST_F(ScreenTest, NewLineOnRow24ScrollsRows1To24Only) {
  // Written before the rows are filled, because the new line below has to start from row 24.
  screen.locate(25, 1);
  screen.output("legend row");
  fill_rows();
  screen.set_color(14);
  screen.new_line();  // from row 24

  // The letters moved up by one: 'B' was on row 2 and 'X' on row 24.
  EXPECT_EQ(row(1), std::string(80, 'B'));
  EXPECT_EQ(row(23), std::string(80, 'X'));
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(cell(24, 1).attribute, 14);  // blanked in the current colour
  EXPECT_EQ(row(25), "legend row");
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
  EXPECT_EQ(screen.scroll_count(), 1u);
}

TEST_F(ScreenTest, NewLineFromRow25ScrollsAndLandsOnRow24) {
  fill_rows();
  screen.locate(25, 5);
  screen.output("z");
  // The cursor can't go below row 25, so rows 1 to 24 scroll and it returns to row 24, while the
  // "z" stays where it was drawn.
  screen.new_line();
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
  EXPECT_EQ(row(1), std::string(80, 'B'));
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(25), "    z");
  EXPECT_EQ(screen.scroll_count(), 1u);
}

TEST_F(ScreenTest, ClearScreenBlanksRows1To24InTheCurrentColour) {
  screen.locate(25, 1);
  screen.output("kept");
  fill_rows();
  // Set after the rows were filled, so attribute 15 on a cell shows that the clearing wrote it.
  screen.set_color(15);
  screen.clear_screen();
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(row(r), "") << r;
  EXPECT_EQ(cell(12, 40).attribute, 15);
  EXPECT_EQ(row(25), "kept");
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

struct ColorCase {
  int foreground;
  std::uint8_t attribute;
};

class Colors : public ScreenTest, public ::testing::WithParamInterface<ColorCase> {};

// Foregrounds 16 to 31 give the low four bits plus 128: 26 is 16 + 10, so its attribute is 10 +
// 128 = 138.
TEST_P(Colors, SetTheAttributeOfWhatIsDrawn) {
  screen.set_color(GetParam().foreground);
  screen.put_char('x');
  EXPECT_EQ(screen.state().attribute, GetParam().attribute);
  EXPECT_EQ(cell(1, 1).attribute, GetParam().attribute);
}

INSTANTIATE_TEST_SUITE_P(Foregrounds, Colors,
                         ::testing::Values(ColorCase{0, 0}, ColorCase{7, 7}, ColorCase{15, 15},
                                           ColorCase{16, 128}, ColorCase{26, 138},
                                           ColorCase{31, 143}));

TEST_F(ScreenTest, ColourOutOfRangeIsAnIllegalFunctionCallAtTheCaller) {
  for (const int foreground : {-1, 32, 255}) {
    // The error carries the caller's position, and the check expects it two lines below this one.
    // Keep that distance: a line added before the call to set_color breaks the test.
    const auto line = std::source_location::current().line();
    try {
      screen.set_color(foreground);
      ADD_FAILURE() << foreground << " accepted";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code, ErrorCode::IllegalFunctionCall);
      EXPECT_EQ(error.where.line(), line + 2);
    }
  }
  // The refused values leave the foreground as it was at the start.
  EXPECT_EQ(screen.state().foreground, 7);
}

TEST_F(ScreenTest, LocateAcceptsTheWholeScreen) {
  for (const auto& [r, c] : std::vector<std::pair<int, int>>{{1, 1}, {24, 80}, {25, 80}}) {
    screen.locate(r, c);
    EXPECT_EQ(cursor(), std::make_pair(r, c));
  }
}

TEST_F(ScreenTest, LocateOutsideTheScreenIsAnIllegalFunctionCall) {
  screen.locate(3, 4);
  for (const auto& [r, c] :
       std::vector<std::pair<int, int>>{{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, 5}, {300, 1}}) {
    EXPECT_THROW(screen.locate(r, c), RunTimeError) << r << "," << c;
  }
  // Row 25 is a valid place until the legend takes it over.
  screen.set_legend_shown(true);
  EXPECT_THROW(screen.locate(25, 1), RunTimeError);
  // Covers the refusals above as well: none of them moved the cursor from where the first locate
  // put it.
  EXPECT_EQ(cursor(), std::make_pair(3, 4));
}

TEST_F(ScreenTest, MoveCursorTakesAnySpotOfTheEditor) {
  // Column 81 is refused by locate but accepted here, which lets other tests set up a pending wrap
  // directly.
  screen.move_cursor(25, 81);
  EXPECT_EQ(cursor(), std::make_pair(25, 81));
}

TEST_F(ScreenTest, DrawGlyphDrawsControlCodesAndWraps) {
  screen.move_cursor(1, 80);
  // Code 13 would start a new line and code 7 would ring through put_char. Here both are drawn,
  // the first in the last column and the second after the wrap.
  screen.draw_glyph(13);
  screen.draw_glyph(7);
  EXPECT_EQ(cell(1, 80).character, 13);
  EXPECT_EQ(cell(2, 1).character, 7);
  EXPECT_EQ(platform.bells(), 0);
}

struct FitCase {
  int column;
  std::size_t length;
  int first_row, first_column;  // where the item starts
};

class FitRule : public ScreenTest, public ::testing::WithParamInterface<FitCase> {};

// An item fits when column + length - 1 is at most 80: 5 characters at column 76 end on 80, at 77
// they would end on 81. An item longer than a whole row starts where the cursor is, as moving it
// wouldn't help.
TEST_P(FitRule, MovesAnItemThatDoesNotFitToTheNextRow) {
  const FitCase& c = GetParam();
  screen.move_cursor(1, c.column);
  screen.print_string(std::string(c.length, 'i'), PrintEnd::Stay);
  // The empty item draws nothing, and its expected column 81 lies outside the grid.
  if (c.length > 0) {
    EXPECT_EQ(cell(c.first_row, c.first_column).character, 'i');
  }
  if (c.first_row == 2) {
    EXPECT_EQ(row(1), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Items, FitRule,
                         ::testing::Values(FitCase{76, 5, 1, 76},  // fits exactly
                                           FitCase{77, 5, 2, 1},   // one too long
                                           FitCase{1, 100, 1,
                                                   1},  // too long for any row: drawn and wrapped
                                           FitCase{81, 1, 2, 1},     // wrap pending
                                           FitCase{81, 0, 1, 81}));  // nothing to fit

TEST_F(ScreenTest, TextTooLongForARowWrapsFromColumn1) {
  // 80 letters fill row 1 and the other 20 go to row 2, leaving the cursor at 21.
  screen.print_string(std::string(100, 'w'), PrintEnd::Stay);
  EXPECT_EQ(row(2), std::string(20, 'w'));
  EXPECT_EQ(cursor(), std::make_pair(2, 21));
}

TEST_F(ScreenTest, NumberAtColumn76FillsTheRowAndNewLineLeavesNoEmptyRow) {
  screen.locate(1, 76);
  screen.print_number(888, PrintEnd::NewLine);
  // The untrimmed row is read from the platform itself, so the test has to present. Trimming would
  // hide the blank that ends the number in column 80.
  screen.present();
  EXPECT_EQ(platform.row(1), std::string(75, ' ') + " 888 ");
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

TEST_F(ScreenTest, PromptFollowsAStayItemDirectly) {
  screen.print_string(std::string(64, 't'), PrintEnd::Stay);
  screen.output("? ");
  EXPECT_EQ(cell(1, 65).character, '?');
  EXPECT_EQ(cell(1, 66).character, ' ');
  EXPECT_EQ(cursor(), std::make_pair(1, 67));
}

TEST_F(ScreenTest, OutputHasNoFitRule) {
  screen.move_cursor(1, 79);
  // The same text through print_string would move to row 2 whole, since it needs columns 79 to 82.
  screen.output("abcd");
  EXPECT_EQ(row(1), std::string(78, ' ') + "ab");
  EXPECT_EQ(row(2), "cd");
}

TEST_F(ScreenTest, OneCharacterStringsActLikeTheirCodes) {
  screen.print_string("a", PrintEnd::Stay);
  // A lone carriage return or line feed moves to column 1 of the next row, just as put_char does
  // with codes 13 and 10.
  screen.print_string("\r", PrintEnd::Stay);
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
  screen.print_string("\n", PrintEnd::Stay);
  EXPECT_EQ(cursor(), std::make_pair(3, 1));
  screen.print_string("\a", PrintEnd::Stay);
  EXPECT_EQ(platform.bells(), 1);
  screen.print_string("\f", PrintEnd::Stay);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

struct ZoneCase {
  int column;
  int expected_row, expected_column;
};

class NextZone : public ScreenTest, public ::testing::WithParamInterface<ZoneCase> {};

// Zones start at columns 1, 15, 29, 43 and 57, each 14 wide. Column 42 goes to 43, but from 57 on
// the next start would be 71, which leaves just 10 columns, so the cursor goes to the next row
// instead.
TEST_P(NextZone, GoesToTheNextZoneOrToTheNextRow) {
  const ZoneCase& c = GetParam();
  screen.output(std::string(80, 'x'));
  screen.move_cursor(1, c.column);
  // The empty string draws nothing, so the movement comes from the ending alone.
  screen.print_string("", PrintEnd::NextZone);
  EXPECT_EQ(cursor(), std::make_pair(c.expected_row, c.expected_column));
  if (c.expected_row == 1) {
    // The blanks overwrite what was there.
    for (int col = c.column; col < c.expected_column; ++col) EXPECT_EQ(cell(1, col).character, ' ');
    EXPECT_EQ(cell(1, c.expected_column).character, 'x');
  } else {
    // Going to the next row writes no blanks over the rest of this one.
    EXPECT_EQ(row(1), std::string(80, 'x'));
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, NextZone,
                         ::testing::Values(ZoneCase{1, 1, 15}, ZoneCase{2, 1, 15},
                                           ZoneCase{15, 1, 29}, ZoneCase{42, 1, 43},
                                           ZoneCase{56, 1, 57}, ZoneCase{57, 2, 1},
                                           ZoneCase{60, 2, 1}, ZoneCase{80, 2, 1},
                                           ZoneCase{81, 2, 1}));

TEST_F(ScreenTest, NextZoneAfterItemsStartsTheNextItemAtTheZone) {
  // The number takes columns 1 to 3 and blanks lead to 15. After "b" they lead to 29, and 31
  // letters from there end on 59. At column 60 no zone is left, so "d" opens row 2.
  screen.print_number(2, PrintEnd::NextZone);
  screen.print_string("b", PrintEnd::NextZone);
  screen.print_string(std::string(31, 'c'), PrintEnd::Stay);  // to column 60
  screen.print_string("", PrintEnd::NextZone);
  screen.print_string("d", PrintEnd::Stay);
  EXPECT_EQ(row(1),
            " 2" + std::string(12, ' ') + "b" + std::string(13, ' ') + std::string(31, 'c'));
  EXPECT_EQ(row(2), "d");
}

struct PrintedNumber {
  float value;
  const char* text;
};

class PrintNumber : public ScreenTest, public ::testing::WithParamInterface<PrintedNumber> {};

TEST_P(PrintNumber, PrintsTheSignTheDigitsAndABlank) {
  // The bars keep the number's trailing blank from being trimmed and show exactly how wide it is.
  screen.output("|");
  screen.print_number(GetParam().value, PrintEnd::Stay);
  screen.output("|");
  EXPECT_EQ(row(1), "|" + std::string(GetParam().text) + "|");
}

INSTANTIATE_TEST_SUITE_P(Values, PrintNumber,
                         ::testing::Values(PrintedNumber{888, " 888 "}, PrintedNumber{2, " 2 "},
                                           PrintedNumber{-5, "-5 "}, PrintedNumber{0, " 0 "},
                                           PrintedNumber{65, " 65 "}));

TEST_F(ScreenTest, LegendShowsTheTenKeyNumbersOnRow25) {
  screen.set_color(15);
  screen.set_legend_shown(true);
  std::string expected;
  for (int key = 1; key <= 10; ++key) {
    // Pads up to the key's own column, 8 * (key - 1) + 1, so key 2 stands at column 9 and key 10
    // at 73.
    expected.resize(static_cast<std::size_t>(8 * (key - 1)), ' ');
    expected += std::to_string(key);
  }
  EXPECT_EQ(row(25), expected);
  EXPECT_EQ(cell(25, 73).attribute, 15);
  EXPECT_EQ(row(24), "");

  fill_rows();
  screen.new_line();  // scrolling leaves the legend alone
  EXPECT_EQ(row(25), expected);

  screen.set_legend_shown(false);
  EXPECT_EQ(row(25), "");
  // The emptied row gets attribute 7 although the current colour is still 15, unlike rows blanked
  // by clearing or scrolling.
  EXPECT_EQ(cell(25, 1).attribute, 7);
  EXPECT_EQ(row(24), "");
  screen.locate(25, 1);  // accepted again
}

TEST_F(ScreenTest, PrinterEchoSendsWhatIsOutputWithCarriageReturnsAsLineBreaks) {
  // Output before the echo is turned on; it must not turn up in the print later.
  screen.output("lost");
  screen.set_printer_echo(true);
  EXPECT_EQ(platform.printer_jobs(), 1);
  screen.output("a\rb\nc\td\a");
  screen.print_string("e", PrintEnd::NewLine);
  screen.print_number(-5, PrintEnd::NextZone);
  screen.new_line();
  // The tab goes out as its own code, not as blanks, and the bell isn't sent. A carriage return
  // becomes "\r\n" while a line feed stays alone. "-5 " takes 3 columns, so 11 blanks lead to the
  // zone at 15.
  EXPECT_EQ(platform.printer_output(), "a\r\nb\nc\td\ae\r\n-5 " + std::string(11, ' ') + "\r\n");
}

TEST_F(ScreenTest, PrinterEchoMakesLineBreaksOfPrintNewLinesButNotOfWraps) {
  screen.set_printer_echo(true);
  screen.output(std::string(81, 'w'));
  EXPECT_EQ(platform.printer_output(), std::string(81, 'w'));

  // "fit" takes columns 77 to 79, so the 7 letters of "no room" must go to row 2. That move does
  // send a line break, and 7 blanks then lead from column 8 to 15. Placing the cursor sends
  // nothing.
  screen.move_cursor(1, 77);
  screen.print_string("fit", PrintEnd::Stay);          // fits: nothing extra
  screen.print_string("no room", PrintEnd::NextZone);  // fit rule, then zone fallback
  EXPECT_EQ(platform.printer_output(),
            std::string(81, 'w') + "fit" + "\r\n" + "no room" + std::string(7, ' '));
}

TEST_F(ScreenTest, HeldPrinterGetsOnlyWhatIsSentToIt) {
  screen.set_printer_echo(true);
  screen.hold_printer(true);
  // While held, neither output nor drawn glyphs reach the printer; text handed to send_to_printer
  // still does. The echo itself stays on, so the new line after the hold is printed.
  screen.output("typed\a");
  screen.draw_glyph('x');
  screen.send_to_printer("line");
  screen.hold_printer(false);
  screen.new_line();
  EXPECT_EQ(platform.printer_output(), "line\r\n");
}

TEST_F(ScreenTest, PrinterEchoOffSendsNothingAndEndsTheJob) {
  screen.set_printer_echo(true);
  screen.set_printer_echo(true);  // already on: no second job
  screen.set_printer_echo(false);
  screen.output("a\r");
  // With the echo off, text sent directly is dropped too.
  screen.send_to_printer("b");
  EXPECT_EQ(platform.printer_jobs(), 1);
  EXPECT_EQ(platform.printer_output(), "");
}

TEST_F(ScreenTest, PresentHandsOverTheGridAndTheCursorShape) {
  screen.output("shown");
  screen.set_cursor_shape(CursorShape::Insert);
  screen.move_cursor(7, 81);
  screen.present();
  // Compares the contents through the view's pointer, not the pointer itself.
  EXPECT_EQ(*platform.view().cells, screen.state().cells);
  EXPECT_EQ(platform.view().cursor, CursorShape::Insert);
  EXPECT_EQ(platform.view().cursor_row, 7);
  EXPECT_EQ(platform.view().cursor_column, 80);
}

// Records the transcript as text: glyphs as themselves, line breaks as '\n'.
class TranscriptPlatform final : public Platform {
 public:
  std::string transcript;
  int shows = 0;

  std::int64_t elapsed_ns() override { return 0; }
  TimeOfDay time_of_day() override { return {}; }
  std::optional<KeyEvent> poll_event() override { return std::nullopt; }
  // No input is scripted here, so a wait reports its end at once.
  WaitOutcome wait_event(std::optional<std::int64_t>) override { return WaitOutcome::InputEnded; }
  bool console_redirected() override { return true; }
  // Counts the calls and ignores the content, which is enough to tell whether a present was passed
  // on.
  void show(const ScreenView&) override { ++shows; }
  void bell() override {}
  void transcript_glyph(std::uint8_t code) override { transcript += static_cast<char>(code); }
  void transcript_line_break() override { transcript += '\n'; }
  void write_port(std::uint16_t, std::uint8_t) override {}
  void printer_begin() override {}
  void printer_write(std::uint8_t) override {}
  void printer_end() override {}
};

TEST(ScreenTranscript, BreaksEachTimeTheCursorLeavesItsRow) {
  TranscriptPlatform platform;
  Screen screen(platform);
  screen.print_string("ab", PrintEnd::NewLine);
  screen.output("c");
  screen.locate(2, 10);  // same row: no break
  // From column 10 the "d" is followed by 6 blanks up to column 16. The jump from column 2 to 10
  // leaves no blanks in the transcript, as just what is output is recorded.
  screen.output("d\te");
  screen.locate(5, 1);
  screen.output(std::string(81, 'w'));  // the wrap breaks the line
  screen.clear_screen();
  screen.output("x");
  // Breaks the line even though the cursor stays on row 1.
  screen.put_char(11);  // home from (1, 2)
  screen.output("y");
  EXPECT_EQ(platform.transcript, "ab\ncd      e\n" + std::string(80, 'w') + "\nw\nx\ny");
}

TEST(ScreenTranscript, APromptPlacedBackOnItsLabelsRowGoesOnOnItsLine) {
  TranscriptPlatform platform;
  // The first break comes from leaving row 1. The label's new line only owes a break, and the
  // locate back to row 21 cancels it before a glyph makes it due. The label's 8 characters from
  // column 35 put the prompt at 43.
  Screen screen(platform);
  // The menu's way: the label ends with a new line, then the prompt is placed after it.
  screen.locate(21, 35);
  screen.print_string("Choix : ", PrintEnd::NewLine);
  screen.locate(21, 43);
  screen.output("? ");
  screen.locate(23, 1);
  screen.print_string("x", PrintEnd::NewLine);
  EXPECT_EQ(platform.transcript, "\nChoix : ? \nx");
  screen.present();  // a wait: the break owed since x's row was left is written
  EXPECT_EQ(platform.transcript, "\nChoix : ? \nx\n");
}

TEST(ScreenTranscript, ScrollingBreaksTheLine) {
  TranscriptPlatform platform;
  Screen screen(platform);
  screen.locate(24, 1);
  // The cursor is on row 24 before and after, so the break here is due to the scroll and not to a
  // change of row number.
  screen.print_string("a", PrintEnd::NewLine);
  screen.output("b");
  EXPECT_EQ(platform.transcript, "\na\nb");  // the locate left row 1
}

TEST(ScreenPresent, ShowsOnlyWhenSomethingChanged) {
  TranscriptPlatform platform;
  Screen screen(platform);
  // The first present shows the screen though nothing has been drawn.
  screen.present();
  screen.present();
  EXPECT_EQ(platform.shows, 1);
  screen.set_color(12);  // nothing visible changes
  screen.present();
  EXPECT_EQ(platform.shows, 1);
  // The changes run in turn on one screen, each starting from what the one before left. Clearing
  // therefore has a letter to remove and a cursor to bring home.
  for (const auto change : std::vector<void (*)(Screen&)>{
           [](Screen& s) { s.put_char('a'); }, [](Screen& s) { s.move_cursor(3, 3); },
           [](Screen& s) { s.set_cursor_shape(CursorShape::Overwrite); },
           [](Screen& s) { s.clear_screen(); }, [](Screen& s) { s.set_legend_shown(true); }}) {
    const int before = platform.shows;
    change(screen);
    screen.present();
    EXPECT_EQ(platform.shows, before + 1);
  }
}

}  // namespace
}  // namespace pelimora
