#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "scenario.hpp"

namespace pelimora {
namespace {

using scenario::Bytes;
using scenario::kSecondNs;
using scenario::Scenario;

constexpr TimeOfDay kNoon{12, 0, 0, 0};
constexpr TimeOfDay kMidnight{0, 0, 0, 0};
constexpr std::string_view kAnswerPrompt = "Votre solution en 4 lettres : ";

// Keys for a game that starts at start_s: a blank ends the introduction's wait and each wait
// between the letters, after each three-second display has run its course; the answer follows.
// The blanks stay pending and reach the answer line first, which skips them.
Scenario& play(Scenario& run, std::int64_t start_s, std::string_view answer_line) {
  for (const std::int64_t wait_s : {1, 5, 9, 13}) run.type_at((start_s + wait_s) * kSecondNs, " ");
  return run.type_at((start_s + 17) * kSecondNs, answer_line);
}

Bytes letters_on_leds(std::string_view word) {
  Bytes bytes;
  for (const char letter : word) {
    bytes.push_back(static_cast<std::uint8_t>(letter));
    bytes.push_back(0);
  }
  return bytes;
}

TEST(WordGame, TheIntroductionInItsColours) {
  Scenario run;
  run.platform.set_time_of_day(kMidnight);
  run.at_menu().type("6\r").then([&] {
    EXPECT_TRUE(run.shows(1, 1, "Le jeu consiste à trouver un mot de "_cp437, 11));
    EXPECT_TRUE(run.shows(1, 37, "4 lettres", 14));
    EXPECT_TRUE(run.shows(2, 1, "Le mot est tiré au hasard par l'ordinateur."_cp437, 11));
    EXPECT_EQ(run.row(3), "");
    EXPECT_EQ(run.row(4),
              "Sur le module à Leds apparaîtront successivement, pendant quelques secondes,"_cp437);
    EXPECT_TRUE(run.shows(5, 1, "les ", 11));
    EXPECT_TRUE(run.shows(5, 5, " codes ASCII", 14));
    EXPECT_TRUE(run.shows(5, 17, " des lettres du mot à trouver."_cp437, 11));
    EXPECT_EQ(run.row(6), "");
    EXPECT_EQ(run.row(7), "");
    EXPECT_TRUE(run.shows(8, 1, "Munissez-vous d'un code ASCII !", 11));
    EXPECT_TRUE(run.shows(9, 1, "Appuyer sur une touche pour lancer le jeu ...", 11));
    EXPECT_TRUE(run.platform.led_writes().empty());
  });
  run.run();
}

TEST(WordGame, AtNoonTheFirstGameDrawsTsarAndALowerCaseAnswerWins) {
  Scenario run;
  run.platform.set_time_of_day(kNoon);
  run.at_menu().type("6\r");
  play(run, 0, "tsar\r");
  // A key during the second display switches its LED off at once; the wait after it still needs
  // a key of its own.
  run.type_at(6 * kSecondNs, " ").run();
  const auto& writes = run.platform.led_writes();
  ASSERT_EQ(run.led_bytes(), letters_on_leds("TSAR"));
  // 55 ticks, the first possibly under way; the key that ended the introduction shortens nothing.
  EXPECT_GE(writes[1].time_ns - writes[0].time_ns, 2'966'000'000);
  EXPECT_LE(writes[1].time_ns - writes[0].time_ns, 3'022'000'000);
  EXPECT_GE(writes[3].time_ns, 6 * kSecondNs);
  EXPECT_LT(writes[3].time_ns, 6 * kSecondNs + 1'000'000);

  const std::string_view titles[] = {"1 ère lettre du mot"_cp437, "2 ème lettre du mot"_cp437,
                                     "3 ème lettre du mot"_cp437, "4 ème lettre du mot"_cp437};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_TRUE(run.shows(k, 1, std::string(titles[k - 1]) + " " + std::string("√"_cp437), 11))
        << k;
  }
  EXPECT_TRUE(run.shows(23, 1, "une touche pour continuer ...", 11));
  EXPECT_TRUE(run.shows(10, 1, kAnswerPrompt, 14));
  EXPECT_EQ(run.row(10), std::string(kAnswerPrompt) + "?      tsar");
  EXPECT_TRUE(run.shows(11, 1, "GAGNE !", 12));
}

TEST(WordGame, ALossCountsTheLettersAtTheirPlaces) {
  struct Case {
    std::string answer;
    std::string_view verdict;
  };
  // At midnight the first game draws PIED.
  const Case cases[] = {
      {"piez", "PERDU !      3  caractère(s) trouvé(s)"_cp437},
      {"DEIP", "PERDU !      0  caractère(s) trouvé(s)"_cp437},
      {std::string("PIÉD"_cp437), "PERDU !      3  caractère(s) trouvé(s)"_cp437},
      {"pi\x82"
       "d",
       "PERDU !      3  caractère(s) trouvé(s)"_cp437},
      {"P1ED", "PERDU !      3  caractère(s) trouvé(s)"_cp437},
      {"\"pi d\"", "PERDU !      3  caractère(s) trouvé(s)"_cp437},
  };
  for (const auto& c : cases) {
    Scenario run;
    run.platform.set_time_of_day(kMidnight);
    run.at_menu().type("6\r");
    play(run, 0, c.answer + "\r").run();
    EXPECT_EQ(run.led_bytes(), letters_on_leds("PIED")) << c.answer;
    EXPECT_EQ(run.row(11), c.verdict) << c.answer;
    EXPECT_TRUE(run.shows(11, 1, "PERDU !", 12)) << c.answer;
  }
}

TEST(WordGame, AnAnswerOfAnotherLengthIsAskedAgainOverTheOldOne) {
  Scenario run;
  run.platform.set_time_of_day(kMidnight);
  run.at_menu().type("6\r");
  play(run, 0, "abc\r").type_at(18 * kSecondNs, "abcde\r").type_at(19 * kSecondNs, "pied\r").run();
  EXPECT_EQ(run.row(10), std::string(kAnswerPrompt) + "? piedebc");
  EXPECT_TRUE(run.shows(11, 1, "GAGNE !", 12));
}

TEST(WordGame, TheGeneratorCarriesItsLowBitsIntoTheNextGame) {
  Scenario run;
  run.platform.set_time_of_day(kMidnight);
  run.at_menu().type("6\r");
  play(run, 0, "pied\r");
  // The key that ends the game is the menu's first key: 6, then Enter, plays again.
  run.type_at(18 * kSecondNs, "6").type_at(19 * kSecondNs, "\r");
  play(run, 19, "bete\r").run();
  Bytes expected = letters_on_leds("PIED");
  const Bytes second = letters_on_leds("BETE");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(run.led_bytes(), expected);
  EXPECT_TRUE(run.shows(11, 1, "GAGNE !", 12));
}

}  // namespace
}  // namespace pelimora
