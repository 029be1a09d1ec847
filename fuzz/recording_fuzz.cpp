// Arbitrary files given to the recording's reader (--replay reads whatever file it is given).
// Each must be refused with a line number inside the file, or read into keys in tick order with
// values in range, which written out again read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sessions/session_record.hpp"

namespace {

using namespace pelimora::sessions;

void require(bool condition) {
  if (!condition) std::abort();
}

std::size_t line_count(std::string_view text) {
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Recording recording;
  try {
    recording = parse_recording(text);
  } catch (const RecordingFault& fault) {
    require(fault.line() >= 1 && fault.line() <= line_count(text));
    return 0;
  }
  // The times of day first, at tick 0, then the keys: the same recording.
  std::string again = header_line(recording.header);
  for (const pelimora::TimeOfDay& time : recording.times) again += time_line(0, time);
  std::int64_t last = -1;
  for (const RecordedKey& key : recording.keys) {
    require(key.tick > last);
    require(key.event.modifiers <= 7);
    last = key.tick;
    again += key_line(key.tick, key.event);
  }
  if (recording.end_tick) {
    require(*recording.end_tick >= last);
    again += end_line(*recording.end_tick, recording.end);
  }
  const Recording read_again = parse_recording(again);
  require(read_again.keys.size() == recording.keys.size());
  for (std::size_t i = 0; i < recording.keys.size(); ++i) {
    require(read_again.keys[i].tick == recording.keys[i].tick);
    require(read_again.keys[i].event == recording.keys[i].event);
  }
  require(read_again.end_tick == recording.end_tick && read_again.end == recording.end);
  require(read_again.times.size() == recording.times.size());
  const pelimora::TimeOfDay& start = recording.header.start_time;
  const pelimora::TimeOfDay& start_again = read_again.header.start_time;
  require(start.hours == start_again.hours && start.minutes == start_again.minutes &&
          start.seconds == start_again.seconds && start.hundredths == start_again.hundredths);
  return 0;
}
