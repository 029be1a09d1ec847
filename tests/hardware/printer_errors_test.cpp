// Printer destinations that are not there: the echo is told at once, nothing else breaks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/printer/cups_printer.hpp"

namespace pelimora::printer {
namespace {

using ::testing::HasSubstr;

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

std::string error_of_echo(Printer& printer) {
  try {
    printer.begin_job();
  } catch (const PrinterError& error) {
    return error.what();
  }
  return "(job started)";
}

TEST_F(NoPrintServer, NoDefaultDestinationIsToldWhenTheEchoStarts) {
  const auto printer = open_printer(std::nullopt);
  EXPECT_EQ(error_of_echo(*printer), "no default print destination");
}

TEST_F(NoPrintServer, UnknownDestinationIsToldWhenTheEchoStarts) {
  const auto printer = open_printer("no-such-printer");
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(error_of_echo(*printer), "no print destination no-such-printer");
}

TEST_F(NoPrintServer, PrinterThatDoesNotAnswerIsToldWhenTheEchoStarts) {
  // Port 9 (discard) has no listener on loopback: the connection is refused at once.
  CupsPrinter printer("ipp://127.0.0.1:9/ipp/print");
  EXPECT_THAT(error_of_echo(printer), HasSubstr("cannot reach the printer ipp://127.0.0.1:9"));
  printer.write('A');  // the echo goes nowhere, quietly
  EXPECT_NO_THROW(printer.end_job());
}

}  // namespace
}  // namespace pelimora::printer
