#pragma once
// A file that the run writes as things happen (the recording of the session, the LED trace):
// each piece is written at once, so that a reader follows it and a crash loses nothing written.
// A write that fails ends the file: its reason is given once, and the run goes on.

#include <optional>
#include <string>
#include <string_view>

namespace pelimora::linux_platform {

class OutputFile {
 public:
  enum class Existing : bool { Refused, Emptied };

  // Creates the file (what: its name for messages, "the recording"); throws std::runtime_error
  // naming it when that fails, or when it exists and existing is Refused.
  OutputFile(const std::string& what, const std::string& path, Existing existing);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The reason of a write that failed, once; later writes are not made.
  [[nodiscard]] std::optional<std::string> append(std::string_view text);

 private:
  int fd_;
  bool failed_ = false;
};

}  // namespace pelimora::linux_platform
