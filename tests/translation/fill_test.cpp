#include <gtest/gtest.h>

#include <string>

#include "platform/translation/translate.hpp"

namespace {

using pelimora::translation::fill;

TEST(Fill, PutsTheValuesInTheirPlaces) {
  struct Case {
    const char* pattern;
    std::string expected;
  };
  const Case cases[] = {
      {"cannot open %s: %s", "cannot open /dev/ttyACM0: busy"},
      {"%2$s: %1$s", "busy: /dev/ttyACM0"},  // a translation that swaps them
      {"100%% of %s", "100% of /dev/ttyACM0"},
      {"%s, %s, %s", "/dev/ttyACM0, busy, "},  // a missing value is left empty
      {"50%", "50%"},                          // a lone % at the end stays
      {"%d %0$s %3", "%d %0$s %3"},            // not ours: left as written
  };
  for (const Case& c : cases)
    EXPECT_EQ(fill(c.pattern, {"/dev/ttyACM0", "busy"}), c.expected) << c.pattern;
}

}  // namespace
