// Printer destinations that are not there or that misbehave: the echo is told why, within the
// time limit, and nothing else breaks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "loopback_listener.hpp"
#include "platform/printer/cups_printer.hpp"

namespace pelimora::printer {
namespace {

using pelimora::testing::LoopbackListener;
using ::testing::HasSubstr;
using ::testing::Not;

// No print server and no user or system default: what a machine without printing looks like.
class NoPrintServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    ::setenv("HOME", std::filesystem::temp_directory_path().c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
  }
};

std::string error_of_check(Printer& printer) {
  try {
    printer.check();
  } catch (const PrinterError& error) {
    return error.what();
  }
  return "(answered)";
}

TEST_F(NoPrintServer, NoDefaultDestinationIsToldWithWhatToDo) {
  const auto printer = open_printer(std::nullopt);
  EXPECT_EQ(error_of_check(*printer),
            "no default print destination (choose one with lpoptions -d, or name one with "
            "--printer)");
}

TEST_F(NoPrintServer, UnknownDestinationIsToldWithWhereToLook) {
  const auto printer = open_printer("no-such-printer");
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(error_of_check(*printer),
            "no print destination no-such-printer (lpstat -e lists them)");
}

TEST_F(NoPrintServer, APrinterThatRefusesTheConnectionIsToldAtOnce) {
  // Port 9 (discard) has no listener on loopback: the connection is refused at once.
  CupsPrinter printer("ipp://127.0.0.1:9/ipp/print");
  EXPECT_THAT(error_of_check(printer), HasSubstr("cannot reach the printer ipp://127.0.0.1:9"));
  EXPECT_THROW(printer.print("text"), PrinterError);
}

// A printer that accepts and never answers held the program for 62 s, then said "Success".
TEST_F(NoPrintServer, APrinterThatMisbehavesIsGivenUpWithinTheLimitAndTheReasonInWords) {
  const auto limit = std::chrono::milliseconds(600);
  const struct {
    LoopbackListener::Manner manner;
    const char* reason;
  } cases[] = {
      {LoopbackListener::Manner::Silent, "no answer within 600 ms"},
      {LoopbackListener::Manner::ClosesAtOnce, "it closed the connection without an answer"},
  };
  for (const auto& c : cases) {
    const LoopbackListener listener(c.manner);
    CupsPrinter printer(listener.ipp_uri(), limit);
    const auto start = std::chrono::steady_clock::now();
    const std::string check = error_of_check(printer);
    std::string print = "(printed)";
    try {
      printer.print("text");
    } catch (const PrinterError& error) {
      print = error.what();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // libcups looks at the time once a second at most.
    EXPECT_LT(took, 2 * (limit + std::chrono::milliseconds(1500))) << check;
    for (const std::string& error : {check, print}) {
      EXPECT_THAT(error, HasSubstr(listener.ipp_uri())) << error;
      EXPECT_THAT(error, HasSubstr(c.reason)) << error;
      EXPECT_THAT(error, Not(HasSubstr("Success"))) << error;
      EXPECT_FALSE(error.ends_with(": ")) << error;
    }
  }
}

}  // namespace
}  // namespace pelimora::printer
