// The udev rule of the USB LED module, read as udev reads it: each rule's keys, operators and
// values, the boards it matches (those auto mode takes), and what it does to them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/leds/serial_discovery.hpp"

namespace pelimora::serial_test {
namespace {

struct Assignment {
  std::string op;
  std::string value;
};
// KEY or KEY{attribute} to its operator and value, for one rule.
using Rule = std::map<std::string, Assignment>;

// Parses the rules file as udev's grammar has it: comments, blank lines, and rules of
// comma-separated KEY[{attr}]OP"value" pairs. Fails the test on anything else.
std::vector<Rule> parse(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  const std::regex pair(
      R"re(\s*([A-Z]+(\{[A-Za-z_]+\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(,|$))re");
  std::vector<Rule> rules;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    Rule rule;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), pair);
         it != std::sregex_iterator(); ++it) {
      EXPECT_TRUE(rule.emplace((*it)[1], Assignment{(*it)[3], (*it)[4]}).second)
          << path << ":" << number << ": " << (*it)[1] << " twice";
    }
    // Every character of the line belongs to a pair.
    EXPECT_EQ(std::regex_replace(line, pair, ""), "") << path << ":" << number;
    rules.push_back(rule);
  }
  return rules;
}

TEST(UdevRule, MatchesTheUnosThatAutoTakesGivesTheSeatAccessAndAStableName) {
  const std::vector<Rule> rules = parse(PELIMORA_UDEV_RULE);
  std::set<std::pair<std::uint16_t, std::uint16_t>> matched;
  for (const Rule& rule : rules) {
    const auto match = [&](const std::string& key) {
      const auto found = rule.find(key);
      EXPECT_NE(found, rule.end()) << key;
      EXPECT_EQ(found->second.op, "==") << key;
      return found->second.value;
    };
    EXPECT_EQ(match("SUBSYSTEM"), "tty");
    EXPECT_EQ(match("SUBSYSTEMS"), "usb");
    EXPECT_EQ(match("ATTRS{serial}"), "?*") << "a name needs a serial number";
    matched.emplace(std::stoul(match("ATTRS{idVendor}"), nullptr, 16),
                    std::stoul(match("ATTRS{idProduct}"), nullptr, 16));
    ASSERT_TRUE(rule.contains("TAG"));
    EXPECT_EQ(rule.at("TAG").op, "+=");
    EXPECT_EQ(rule.at("TAG").value, "uaccess");
    ASSERT_TRUE(rule.contains("SYMLINK"));
    EXPECT_EQ(rule.at("SYMLINK").op, "+=");
    EXPECT_EQ(rule.at("SYMLINK").value, "pelimora-leds-$attr{serial}");
    EXPECT_EQ(rule.size(), 7u) << "nothing else: no mode, group or owner";
  }
  EXPECT_EQ(matched, (std::set<std::pair<std::uint16_t, std::uint16_t>>(leds::kUnoUsbIds.begin(),
                                                                        leds::kUnoUsbIds.end())));
  // uaccess is served by 73-seat-late.rules: the tag must come before.
  const std::string name =
      std::string(PELIMORA_UDEV_RULE).substr(std::string(PELIMORA_UDEV_RULE).rfind('/') + 1);
  EXPECT_LT(name, "73-seat-late.rules");
}

}  // namespace
}  // namespace pelimora::serial_test
