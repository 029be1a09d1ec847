// The printer echo against a real IPP printer on loopback (started by with-ipp-printer): each
// echo is one text job whose text is the printer stream in UTF-8, CR LF line ends included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../platform/recording_front_end.hpp"
#include "console/cp437.hpp"
#include "platform/linux/linux_host.hpp"
#include "platform/printer/print_queue.hpp"
#include "platform/printer/printer.hpp"

namespace pelimora::printer {
namespace {

namespace fs = std::filesystem;

// The tests share one spool folder with whatever was printed before. Each therefore takes a
// snapshot of jobs() first and judges only what has changed since.
class IppPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* uri = std::getenv("PELIMORA_TEST_PRINTER_URI");
    const char* spool = std::getenv("PELIMORA_TEST_PRINTER_SPOOL");
    // A skip in SetUp also keeps the test body from running, so uri_ and spool_ are never used
    // empty.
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
    // Binary mode, so that the bytes, CR LF included, are compared exactly as the printer stored
    // them.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // One echo through the queue, waited for.
  static void echo(PrintQueue& queue, std::string_view cp437) {
    // A job is the bytes between begin_job and end_job. Waiting afterwards matters because the
    // spool folder is read straight after the echo.
    queue.begin_job();
    for (const char code : cp437) queue.write(static_cast<std::uint8_t>(code));
    queue.end_job();
    wait_until_done(queue);
  }
  static void wait_until_done(const PrintQueue& queue) {
    // At most 600 waits of 50 ms, about 30 seconds, so a printer that hangs fails the test instead
    // of blocking it.
    for (int i = 0; i < 600 && queue.unfinished() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A fatal assertion leaves only this helper: the test that called it is marked as failed but
    // runs on.
    ASSERT_EQ(queue.unfinished(), 0u);
  }
  PrintQueue queue_of(const std::string& uri) { return PrintQueue(open_printer(uri), nullptr); }

  std::string uri_;
  fs::path spool_;
};

TEST_F(IppPrinter, EachEchoIsOneJobWithTheTextOfThePrinterStream) {
  PrintQueue queue = queue_of(uri_);
  const auto before = jobs();
  echo(queue,
       "Entrez un nombre entier compris entre 0 et 255 (300 pour finir) ? 5\r\n"
       "une touche pour continuer ...\r\n"_cp437);
  echo(queue, "Dépassement de capacité ╔═╗\r\n"_cp437);
  // Taken after both echoes, so a failure of either one would show here with its text.
  EXPECT_EQ(queue.take_failures(), std::vector<std::string>{});
  auto after = jobs();
  for (const auto& job : before) after.erase(job);
  // Must be fatal, since the lines below dereference the first and second elements.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(contents(*after.begin()),
            "Entrez un nombre entier compris entre 0 et 255 (300 pour finir) ? 5\r\n"
            "une touche pour continuer ...\r\n");
  EXPECT_EQ(contents(*std::next(after.begin())), "Dépassement de capacité ╔═╗\r\n");
}

TEST_F(IppPrinter, EchoStillOnWhenTheProgramEndsIsPrinted) {
  const auto before = jobs();
  {
    linux_platform::HostSetup setup;
    setup.printer = open_printer(uri_);
    linux_platform::LinuxHost host(
        std::move(setup), [](const linux_platform::HostServices& services) {
          return std::make_unique<linux_platform::RecordingFrontEnd>(services);
        });
    // No end of the echo is ever signalled. The host is destroyed at the closing brace, and
    // because the jobs are counted right after it, the destructor must have finished the job and
    // its sending by then.
    host.printer_begin();
    for (const char code : "*Rupture*\r\n"_cp437)
      host.printer_write(static_cast<std::uint8_t>(code));
  }
  auto after = jobs();
  for (const auto& job : before) after.erase(job);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(contents(*after.begin()), "*Rupture*\r\n");
}

TEST_F(IppPrinter, EchoWithNothingOutputPrintsNothing) {
  PrintQueue queue = queue_of(uri_);
  const auto before = jobs();
  echo(queue, "");
  // Compares the whole sets of files, so a job with an empty document would be noticed too.
  EXPECT_EQ(jobs(), before);
}

}  // namespace
}  // namespace pelimora::printer
