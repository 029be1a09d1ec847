// Arbitrary files given to the recording's reader (--replay reads whatever file it is given).
// Each must be refused with a line number inside the file, or read with values in range: a
// recording of the tick format into keys in tick order, one of the current format into events in
// time order which, written out again, read back the same.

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
  if (recording.format == kTickFormatVersion) {
    require(recording.events.empty());
    std::int64_t last = -1;
    for (const RecordedKey& key : recording.ticks.keys) {
      require(key.tick > last);
      require(key.event.modifiers <= 7);
      last = key.tick;
    }
    require(!recording.ticks.end_tick || *recording.ticks.end_tick >= last);
    return 0;
  }
  std::string again = header_line(recording.header);
  for (std::size_t i = 0; i < recording.events.size(); ++i) {
    const SessionEvent& event = recording.events[i];
    require(i == 0 || event.time_ns >= recording.events[i - 1].time_ns);
    require(event.kind != SessionEvent::Kind::End || i + 1 == recording.events.size());
    require(event.key.modifiers <= 7 && event.looks >= 0);
    again += event_line(event);
  }
  const Recording read_again = parse_recording(again);
  require(read_again.events.size() == recording.events.size());
  for (std::size_t i = 0; i < recording.events.size(); ++i) {
    const SessionEvent& event = recording.events[i];
    const SessionEvent& event_again = read_again.events[i];
    require(event_again.kind == event.kind && event_again.time_ns == event.time_ns &&
            event_again.looks == event.looks && event_again.key == event.key &&
            event_again.end == event.end && event_again.time.seconds == event.time.seconds &&
            event_again.time.hundredths == event.time.hundredths);
  }
  const pelimora::TimeOfDay& start = recording.header.start_time;
  const pelimora::TimeOfDay& start_again = read_again.header.start_time;
  require(start.hours == start_again.hours && start.minutes == start_again.minutes &&
          start.seconds == start_again.seconds && start.hundredths == start_again.hundredths);
  return 0;
}
