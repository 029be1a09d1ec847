// The printer echo with printers that misbehave, on the real binary: a printer that accepts the
// connection and never answers holds neither the lesson nor the way out, and one that closes the
// connection at once is told beside the board.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "../hardware/loopback_listener.hpp"
#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

using pelimora::testing::LoopbackListener;

TEST(PrinterEcho, ASilentPrinterHoldsNeitherTheLessonNorTheWayOut) {
  const LoopbackListener printer(LoopbackListener::Manner::Silent);
  TmuxTerminal terminal("--leds board --printer " + printer.ipp_uri() + " 2>&1", 100, 30);
  ASSERT_TRUE(reach_menu(terminal));
  terminal.keys("M-e");
  // The lesson goes on while the printer keeps silent.
  ASSERT_TRUE(terminal.enter("2", "(300 pour finir) ?"));
  ASSERT_TRUE(terminal.enter("300", "une touche pour continuer ..."));
  terminal.keys("Enter");
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  // At the end the echo's job waits for the printer, saying so; SIGTERM ends that wait at once.
  ASSERT_TRUE(terminal.enter("7", "sending the printer echo to " + printer.ipp_uri()));
  const auto asked = std::chrono::steady_clock::now();
  ::kill(terminal.program_pid(), SIGTERM);
  ASSERT_TRUE(terminal.wait_for_text("[exit 143]"));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
}

TEST(PrinterEcho, APrinterThatClosesTheConnectionIsToldBesideTheBoard) {
  const LoopbackListener printer(LoopbackListener::Manner::ClosesAtOnce);
  TmuxTerminal terminal("--leds board --printer " + printer.ipp_uri(), 160, 30);
  ASSERT_TRUE(reach_menu(terminal));
  terminal.keys("M-e");
  ASSERT_TRUE(terminal.wait_for_text("printer echo goes nowhere: cannot reach the printer " +
                                     printer.ipp_uri() +
                                     ": it closed the connection without an answer"));
  ASSERT_TRUE(terminal.enter("7", "[exit 0]"));
}

}  // namespace
}  // namespace pelimora::e2e
