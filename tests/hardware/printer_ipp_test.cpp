// The printer echo against a real IPP printer on loopback (started by with-ipp-printer): each
// echo is one text job whose text is the printer stream in UTF-8, CR LF line ends included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "console/cp437.hpp"
#include "platform/printer/printer.hpp"

namespace pelimora::printer {
namespace {

namespace fs = std::filesystem;

class IppPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* uri = std::getenv("PELIMORA_TEST_PRINTER_URI");
    const char* spool = std::getenv("PELIMORA_TEST_PRINTER_SPOOL");
    if (uri == nullptr || spool == nullptr) GTEST_SKIP() << "run through with-ipp-printer";
    uri_ = uri;
    spool_ = spool;
  }

  std::set<fs::path> jobs() const {
    std::set<fs::path> files;
    // The printer keeps each document it receives as <job id>-<job name>.dat.
    for (const auto& entry : fs::directory_iterator(spool_)) {
      if (entry.path().extension() == ".dat") files.insert(entry.path());
    }
    return files;
  }

  static std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  static void echo(Printer& printer, std::string_view cp437) {
    printer.begin_job();
    for (const char code : cp437) printer.write(static_cast<std::uint8_t>(code));
    printer.end_job();
  }

  std::string uri_;
  fs::path spool_;
};

TEST_F(IppPrinter, EachEchoIsOneJobWithTheTextOfThePrinterStream) {
  const auto printer = open_printer(uri_);
  ASSERT_NE(printer, nullptr);
  const auto before = jobs();
  echo(*printer,
       "Entrez un nombre entier compris entre 0 et 255 (300 pour finir) ? 5\r\n"
       "une touche pour continuer ...\r\n"_cp437);
  echo(*printer, "Dépassement de capacité ╔═╗\r\n"_cp437);
  auto after = jobs();
  for (const auto& job : before) after.erase(job);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(contents(*after.begin()),
            "Entrez un nombre entier compris entre 0 et 255 (300 pour finir) ? 5\r\n"
            "une touche pour continuer ...\r\n");
  EXPECT_EQ(contents(*std::next(after.begin())), "Dépassement de capacité ╔═╗\r\n");
}

TEST_F(IppPrinter, EchoStillOnWhenTheProgramEndsIsPrinted) {
  const auto before = jobs();
  {
    const auto printer = open_printer(uri_);
    printer->begin_job();
    for (const char code : "*Rupture*\r\n"_cp437) printer->write(static_cast<std::uint8_t>(code));
  }
  auto after = jobs();
  for (const auto& job : before) after.erase(job);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(contents(*after.begin()), "*Rupture*\r\n");
}

TEST_F(IppPrinter, EchoWithNothingOutputPrintsNothing) {
  const auto printer = open_printer(uri_);
  const auto before = jobs();
  echo(*printer, "");
  EXPECT_EQ(jobs(), before);
}

}  // namespace
}  // namespace pelimora::printer
