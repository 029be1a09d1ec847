// The real program in a real window (Xvfb): what it shows read back from screenshots with the
// font and the palette, keys sent as an X client sends them, the LED log, the bell's samples.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "../platform/e2e_screen.hpp"
#include "x_close.hpp"
#include "x_window.hpp"

namespace pelimora::e2e {
namespace {

// The number printed at row 12, column 40 by the binary counting.
std::string count_shown(const ReadScreen& screen) {
  std::string row = screen.row_text(12);
  return row.size() > 40 ? row.substr(40) : "";
}

std::vector<std::string> led_log_lines(const std::string& path) {
  return rows_of(file_text(path));
}

bool wait_for_log(const std::string& path, const std::function<bool(const std::string&)>& ok) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (ok(file_text(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the LED log never came; it holds:\n" << file_text(path);
  return false;
}

TEST(WindowEndToEnd, StartUpQuestionInItsColoursThenTheMenuAndBack) {
  WindowRun run({"--leds=board"});
  // The whole question: its lines may come in more than one frame.
  ASSERT_TRUE(run.wait_for([](const ReadScreen& s) {
    return s.shows("pour IBM & Goupil") && s.row_text(3).starts_with("?");
  }));
  const ReadScreen start = run.screen();
  EXPECT_EQ(start.row_text(1), "Donnez l'adresse du port parallèle de l'ordinateur (en décimal)");
  EXPECT_EQ(start.cell(1, 1).foreground, 7);
  EXPECT_EQ(start.row_text(2), "888 sur la plupart des ordinateurs, 956 pour IBM & Goupil");
  EXPECT_EQ(start.cell(2, 1).foreground, 14) << "the addresses are yellow";
  EXPECT_EQ(start.cell(2, 5).foreground, 11) << "the words light cyan";
  EXPECT_EQ(start.cell(3, 1).code, '?');
  EXPECT_EQ(start.cell(3, 1).foreground, 14) << "the prompt is yellow";
  EXPECT_EQ(start.panel_rows[0], "LED output: the");
  for (const pixels::Rgba led : start.leds) EXPECT_EQ(led, pixels::led_colour(0));

  run.enter("888");
  ASSERT_TRUE(run.wait_for_text("- 7 - FIN"));
  const ReadScreen menu = run.screen();
  EXPECT_EQ(menu.row_text(2), std::string(29, ' ') + "M  E  N  U");
  EXPECT_EQ(menu.row_text(4), std::string(18, ' ') + "Module PELIMORA - port parallèle");
  // Entry 2 and back: 300 ends it.
  run.enter("2");
  ASSERT_TRUE(run.wait_for_text("(300 pour finir) ?"));
  run.enter("300");
  run.key("Return");  // at "une touche pour continuer ..."
  ASSERT_TRUE(run.wait_for_text("- 7 - FIN"));
  run.enter("7");
  EXPECT_EQ(run.wait_exit(), 0);
}

// The notice drawn with the board speaks the user's language; the console's texts stay the
// program's (the English case is the test above, under the tests' own environment).
TEST(WindowEndToEnd, TheNoticeBesideTheBoardInFrench) {
  WindowRun run({"--leds=board"}, {"LANGUAGE=fr", "LC_ALL=C.UTF-8"});
  ASSERT_TRUE(run.wait_for([](const ReadScreen& s) { return s.shows("pour IBM & Goupil"); }));
  const ReadScreen start = run.screen();
  EXPECT_EQ(start.row_text(1), "Donnez l'adresse du port parallèle de l'ordinateur (en décimal)");
  std::string notice;
  for (const std::string& row : start.panel_rows) {
    if (!row.empty()) notice += (notice.empty() ? "" : " ") + row;
  }
  EXPECT_EQ(notice, "Sortie des LED : la carte à l'écran");
}

TEST(WindowEndToEnd, AnActivityLightsTheBoardAsTheLedLogSays) {
  const std::string log = temporary_path("window_leds.txt");
  WindowRun run({"--leds=board", "--led-log=" + log});
  ASSERT_TRUE(reach_menu(run));
  run.enter("2");
  ASSERT_TRUE(run.wait_for_text("(300 pour finir) ?"));
  run.enter("5");
  ASSERT_TRUE(run.wait_for_text("une touche pour continuer ..."));
  ASSERT_TRUE(wait_for_log(log, [](const std::string& text) { return text.ends_with(" 5\n"); }));
  // LEDs 0 and 2 fully lit, the others dark, once a frame has shown the steady byte.
  const pixels::Rgba lit = pixels::led_colour(pixels::kGlowSteps);
  const pixels::Rgba dark = pixels::led_colour(0);
  ASSERT_TRUE(run.wait_for([&](const ReadScreen& s) { return s.leds[0] == lit; }));
  const ReadScreen screen = run.screen();
  for (int led = 0; led < 8; ++led) {
    EXPECT_EQ(screen.leds[static_cast<std::size_t>(led)], led == 0 || led == 2 ? lit : dark)
        << "LED " << led;
  }
  // The README's picture of the window (doc/window.png is a copy).
  output_of("import -window " + run.window() + " " + shell_word(PELIMORA_SCREENSHOT));
  run.enter("300");
  run.key("Return");
  ASSERT_TRUE(run.wait_for_text("- 7 - FIN"));
  std::remove(log.c_str());
}

TEST(WindowEndToEnd, TheInsertModeCursorIsTheLowerHalfOfItsCell) {
  WindowRun run({"--leds=board"});
  ASSERT_TRUE(reach_menu(run));
  run.type("12");
  ASSERT_TRUE(run.wait_for_text("Choix : ? 12"));
  const auto cursor_seen = [&](CursorShape shape, int column) {
    return run.wait_for([&](const ReadScreen& s) {
      return s.cursor == shape && s.cursor_row == 21 && s.cursor_column == column;
    });
  };
  EXPECT_TRUE(cursor_seen(CursorShape::Overwrite, 47)) << "after the 12";
  run.key("Home Insert");
  EXPECT_TRUE(cursor_seen(CursorShape::Insert, 45)) << "on the 1";
  EXPECT_EQ(run.screen().cell(21, 45).code, '1');
}

TEST(WindowEndToEnd, ShiftAloneEndsTheFunctionalTestsWait) {
  const std::string log = temporary_path("window_shift.txt");
  WindowRun run({"--leds=board", "--led-log=" + log});
  ASSERT_TRUE(reach_menu(run));
  run.enter("1");
  ASSERT_TRUE(wait_for_log(log, [](const std::string& text) { return text.ends_with(" 255\n"); }));
  run.key("Shift_L");
  ASSERT_TRUE(wait_for_log(log, [](const std::string& text) { return text.ends_with(" 0\n"); }));
  const auto lines = led_log_lines(log);
  ASSERT_EQ(lines.size(), 2u);
  const double lit_for = std::stod(lines[1]) - std::stod(lines[0]);
  EXPECT_LT(lit_for, 0.9) << "Shift cut the second short";
  // A modifier alone adds nothing to the keyboard buffer: the menu asks again, empty.
  // (Read while the cursor blinks off: on a blank it looks like the _ glyph.)
  EXPECT_TRUE(run.wait_for(
      [](const ReadScreen& s) { return s.row_text(21) == std::string(34, ' ') + "Choix : ?"; }));
  std::remove(log.c_str());
}

TEST(WindowEndToEnd, ThePauseKeyFreezesACountAndTheNextKeyGoesOnAltPsReleaseDoesNot) {
  WindowRun run({"--leds=board"});
  ASSERT_TRUE(reach_menu(run));
  run.enter("3");
  ASSERT_TRUE(run.wait_for_text("N = ?"));
  run.enter("60");
  ASSERT_TRUE(run.wait_for([](const ReadScreen& s) { return count_shown(s) == "2"; }));
  // Frozen: the count stays put for longer than a counting step.
  const auto stays_frozen = [&] {
    const std::string frozen = count_shown(run.screen());
    for (int look = 0; look < 30; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (count_shown(run.screen()) != frozen) return false;
    }
    return !frozen.empty();
  };
  const auto goes_on = [&] {
    const int from = std::stoi(count_shown(run.screen()));
    return run.wait_for([&](const ReadScreen& s) {
      const std::string shown = count_shown(s);
      return !shown.empty() && std::stoi(shown) > from;
    });
  };
  run.key("Pause");
  EXPECT_TRUE(stays_frozen()) << "the Pause key";
  run.key("x");
  EXPECT_TRUE(goes_on());
  run.key_down("Alt_L");
  run.key("p");  // pressed and released while Alt is down
  run.key_up("Alt_L");
  EXPECT_TRUE(stays_frozen()) << "Alt+P, its P and Alt released";
  run.key("x");
  EXPECT_TRUE(goes_on());
  run.key("ctrl+Num_Lock");
  EXPECT_TRUE(stays_frozen()) << "Ctrl+Num Lock";
}

TEST(WindowEndToEnd, CtrlBreakStopsAnInputLine) {
  WindowRun run({"--leds=board"});
  ASSERT_TRUE(reach_menu(run));
  run.type("12");
  run.key("ctrl+Pause");
  ASSERT_TRUE(run.wait_for_text("Choix : ? 12*Rupture*"));
  ASSERT_TRUE(run.wait_for_text("Appuyez sur une touche pour retourner au système"));
  // The prompt lets a moment pass before it takes a key.
  EXPECT_EQ(run.press_until_exit("space"), 0) << run.output();
}

// Types in the ASCII coding activity and waits for the code line of the key.
bool code_shown(WindowRun& run, const std::string& keys, int code) {
  run.key(keys);
  return run.wait_for_text("son code ASCII est  " + std::to_string(code) + "\n");
}

TEST(WindowEndToEnd, ALayoutsCharacterIsTypedAsItsCodePage437CodeADeadKeyComposing) {
  // The layout gets keys of its own for é, and ^ as a dead key, before the window opens: a key
  // that xdotool would map for one press may be unmapped again before a loaded program reads it.
  ASSERT_EQ(std::system("xmodmap -e 'keycode any = eacute' -e 'keycode any = dead_circumflex'"), 0);
  const std::string log = temporary_path("window_accents.txt");
  WindowRun run({"--leds=board", "--led-log=" + log});
  ASSERT_TRUE(reach_menu(run));
  run.enter("5");
  ASSERT_TRUE(run.wait_for_text("(T pour terminer)"));
  ASSERT_TRUE(code_shown(run, "eacute", 130));
  EXPECT_TRUE(run.screen().shows("\né\n")) << run.screen().text();
  ASSERT_TRUE(code_shown(run, "dead_circumflex e", 136));
  EXPECT_TRUE(run.screen().shows("\nê\n")) << run.screen().text();
  ASSERT_TRUE(wait_for_log(log, [](const std::string& text) { return text.ends_with(" 136\n"); }));
  const auto lines = led_log_lines(log);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2].ends_with(" 130"));
  ASSERT_TRUE(code_shown(run, "t", 116));
  run.key("Return");  // the wait after the T; Enter then asks the menu again
  ASSERT_TRUE(run.wait_for_text("- 7 - FIN"));
  std::remove(log.c_str());
}

TEST(WindowEndToEnd, AnAzertyLayoutTypesWhatItsKeysShow) {
  ASSERT_EQ(std::system("setxkbmap fr"), 0);
  // An X server that resets when its last client goes puts its layout back (under-xvfb starts
  // Xvfb with -noreset).
  ASSERT_NE(output_of("setxkbmap -query").find("fr"), std::string::npos) << "setxkbmap fr undone";
  WindowRun run({"--leds=board"});
  ASSERT_TRUE(run.wait_for_text("pour IBM & Goupil"));
  // The digits are Shift's on an AZERTY keyboard (unshifted, the key of 8 types _).
  run.key("shift+8 shift+8 shift+8 Return");
  ASSERT_TRUE(run.wait_for_text("- 7 - FIN"));
  run.key("shift+5 Return");
  ASSERT_TRUE(run.wait_for_text("(T pour terminer)"));
  EXPECT_TRUE(code_shown(run, "eacute", 130)) << "the key of 2";
  EXPECT_TRUE(code_shown(run, "ampersand", 38)) << "the key of 1";
  EXPECT_TRUE(code_shown(run, "a", 97)) << "the key of the PC's Q";
  EXPECT_TRUE(code_shown(run, "dead_circumflex e", 136));
}

TEST(WindowEndToEnd, TheBellIsAShortSquareWave) {
  const std::string samples = temporary_path("window_bell.raw");
  WindowRun run({"--leds=board"}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + samples});
  ASSERT_TRUE(reach_menu(run));
  run.key("Up");  // beeps at an input line
  // 44100 mono 16-bit samples a second: a quarter second of tone, then silence.
  std::vector<std::int16_t> tone;
  for (int attempt = 0; attempt < 200 && tone.size() < 11025; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(samples, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tone.clear();
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
      if (sample != 0 || !tone.empty()) tone.push_back(sample);
    }
    while (!tone.empty() && tone.back() == 0) tone.pop_back();
  }
  ASSERT_GE(tone.size(), 11000u) << "no bell in " << samples;
  EXPECT_LE(tone.size(), 11100u);
  int changes = 0;
  for (std::size_t i = 1; i < tone.size(); ++i) {
    EXPECT_EQ(std::abs(tone[i]), std::abs(tone[0])) << "a square wave: " << i;
    if ((tone[i] > 0) != (tone[i - 1] > 0)) ++changes;
  }
  // 800 Hz for 0.25 s: 200 periods, two changes each.
  EXPECT_NEAR(changes, 400, 2);
  std::remove(samples.c_str());
}

// The window's place on the screen as X has it ("X=..", "Y=..", "WIDTH=..", "HEIGHT=..").
std::string geometry_of(const WindowRun& run) {
  return output_of("xdotool getwindowgeometry --shell " + run.window() + " | grep -v WINDOW");
}

// Xvfb runs no window manager: SDL itself moves and sizes the window for full screen, and must
// give back what was there.
TEST(WindowEndToEnd, FullScreenAndBackGiveTheExactFormerSizeAndPosition) {
  WindowRun run({"--leds", "board"});
  ASSERT_TRUE(run.wait_for_text("pour IBM & Goupil"));
  const std::string before = geometry_of(run);
  ASSERT_NE(before.find("WIDTH="), std::string::npos) << before;
  for (int round = 1; round <= 2; ++round) {
    run.key("alt+Return");
    EXPECT_TRUE(eventually([&] {
      return geometry_of(run).find("WIDTH=1920\nHEIGHT=1200") != std::string::npos;
    })) << "round "
        << round << ": " << geometry_of(run);
    // The screen's size too gives the console a whole factor.
    EXPECT_TRUE(run.wait_for([](const ReadScreen& s) {
      return s.layout.scale == 2 && s.shows("pour IBM & Goupil") && s.inexact_cells().empty();
    }));
    run.key("alt+Return");
    EXPECT_TRUE(eventually([&] { return geometry_of(run) == before; }))
        << "round " << round << ": " << geometry_of(run) << " instead of\n"
        << before;
  }
}

TEST(WindowEndToEnd, ClosingTheWindowEndsTheProgramWithStatus0) {
  const std::string log = temporary_path("window_close.txt");
  WindowRun run({"--leds=board", "--led-log=" + log});
  ASSERT_TRUE(reach_menu(run));
  run.enter("3");
  ASSERT_TRUE(run.wait_for_text("N = ?"));
  run.enter("60");
  ASSERT_TRUE(run.wait_for([](const ReadScreen& s) { return count_shown(s) == "1"; }));
  ASSERT_TRUE(ask_window_to_close(run.window()));
  EXPECT_EQ(run.wait_exit(), 0) << run.output();
  EXPECT_EQ(run.output(), "");
  std::remove(log.c_str());
}

TEST(WindowEndToEnd, WithoutADisplayOneLineAndStatus1) {
  const std::string output = temporary_path("no_display.txt");
  const int status = std::system(("env -u DISPLAY -u WAYLAND_DISPLAY " +
                                  std::string(PELIMORA_BINARY) + " --window >" + output + " 2>&1")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const auto lines = rows_of(file_text(output));
  ASSERT_EQ(lines.size(), 1u) << file_text(output);
  EXPECT_TRUE(lines[0].starts_with("pelimora: cannot open the display")) << lines[0];
  std::remove(output.c_str());
}

TEST(WindowEndToEnd, TheTerminalRunMapsNoWindowLibrary) {
  TmuxTerminal terminal("", 100, 30);
  ASSERT_TRUE(terminal.wait_for_text("pour IBM & Goupil"));
  const std::string maps = file_text("/proc/" + std::to_string(terminal.program_pid()) + "/maps");
  ASSERT_NE(maps.find("libc.so"), std::string::npos);
  for (const char* library : {"libSDL2", "libX11", "libxcb", "libasound", "libpulse", "libz."}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace pelimora::e2e
