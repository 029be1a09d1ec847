/*
 * Plays one round: word_game seeds the generator, shows the rules, draws a word, sends its letters
 * to the LEDs as codes, reads an answer and prints the verdict. program.step() runs ahead of the
 * actions, also where a plain assignment or comparison follows. The letters that show_letters cuts
 * from the word come back as an array, which show_verdict compares with the answer. The random
 * state belongs to program and outlives the round.
 */
#include "game/word_game.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "console/cp437.hpp"
#include "game/random_source.hpp"

namespace pelimora {
namespace {

// Loop bound, number of titles and required answer length at once; a table word needs at least
// this many characters.
constexpr std::size_t kWordLength = 4;
constexpr std::string_view kCheckMark = "√"_cp437;

constexpr std::array<std::string_view, kWordLength> kLetterTitles = {
    "1 ère lettre du mot"_cp437,
    "2 ème lettre du mot"_cp437,
    "3 ème lettre du mot"_cp437,
    "4 ème lettre du mot"_cp437,
};

void show_introduction(Program& program) {
  program.step().clear_screen();
  program.step().set_color(11);
  program.step().print_string("Le jeu consiste à trouver un mot de "_cp437, PrintEnd::Stay);
  program.step().set_color(14);
  program.step().print_string("4 lettres", PrintEnd::NewLine);
  program.step().set_color(11);
  program.step().print_string("Le mot est tiré au hasard par l'ordinateur."_cp437,
                              PrintEnd::NewLine);
  program.step().print_string("", PrintEnd::NewLine);
  program.step().print_string(
      "Sur le module à Leds apparaîtront successivement, pendant quelques secondes,"_cp437,
      PrintEnd::NewLine);
  program.step().print_string("les ", PrintEnd::Stay);
  program.step().set_color(14);
  program.step().print_string(" codes ASCII", PrintEnd::Stay);
  program.step().set_color(11);
  program.step().print_string(" des lettres du mot à trouver."_cp437, PrintEnd::NewLine);
  program.step().print_string("", PrintEnd::NewLine);
  program.step().print_string("", PrintEnd::NewLine);
  program.step().print_string("Munissez-vous d'un code ASCII !", PrintEnd::NewLine);
  program.step().print_string("Appuyer sur une touche pour lancer le jeu ...", PrintEnd::NewLine);
}

// Shows each letter's code on the LEDs, then ticks its title off.
std::array<std::string, kWordLength> show_letters(Program& program,
                                                  const std::string& chosen_word) {
  std::array<std::string, kWordLength> letter;
  program.step().clear_screen();
  for (std::size_t k = 0; k < kWordLength; ++k) {
    const int row = static_cast<int>(k) + 1;
    program.step().locate(row, 1);
    // Goes to the console directly: the step taken for locate covers this print too.
    program.console.print_string(kLetterTitles[k], PrintEnd::NewLine);
    program.step();
    // Yields one character as long as the word is longer than k; front() below needs a string that
    // is not empty.
    letter[k] = chosen_word.substr(k, 1);
    program.step();
    // Through unsigned char, codes above 127 stay positive even where char is signed; A is sent as
    // 65.
    program.write_leds(static_cast<float>(static_cast<unsigned char>(letter[k].front())));
    program.step().sleep_seconds(3);
    program.step();
    program.write_leds(0);
    // A title fills 19 columns in CP437, so the mark stands after one blank.
    program.step().locate(row, 21);
    program.console.print_string(kCheckMark, PrintEnd::NewLine);
    // Printed once, since nothing in the loop clears the screen.
    if (k == 0) {
      program.step().locate(23, 1);
      program.console.print_string("une touche pour continuer ...", PrintEnd::NewLine);
    }
    // No wait after the fourth letter: the answer prompt follows directly.
    if (k + 1 < kWordLength) program.step().sleep_seconds(0);
  }
  return letter;
}

// Asks again at the same place until the answer has exactly four bytes; this loop checks nothing
// else about it.
std::string read_answer(Program& program) {
  std::string answer;
  do {
    program.step().locate(10, 1);
    program.step().set_color(14);
    program.step().input_string("Votre solution en 4 lettres : ", answer);
    program.step();
  } while (answer.size() != kWordLength);
  return answer;
}

// Only a to z become capitals; accented letters stay as they are.
std::string upper_cased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void show_verdict(Program& program, const std::string& chosen_word,
                  const std::array<std::string, kWordLength>& letter, const std::string& answer) {
  program.step();
  // An exact comparison: a to z in the answer are capitals by now, so a table word must be in
  // capitals to be found.
  if (answer == chosen_word) {
    program.step().set_color(12);
    program.step().print_string("GAGNE !", PrintEnd::NewLine);
    return;
  }
  program.step().set_color(12);
  program.step().print_string("PERDU !     ", PrintEnd::Stay);
  float found_count = 0;
  for (std::size_t k = 0; k < kWordLength; ++k) {
    program.step();
    // Letters count only in their own position: SORE for the word ROSE scores 2, for O and E.
    if (answer.substr(k, 1) == letter[k]) found_count = found_count + 1;
  }
  program.step().print_number(found_count, PrintEnd::Stay);
  program.step().print_string(" caractère(s) trouvé(s)"_cp437, PrintEnd::NewLine);
}

}  // namespace

void word_game(Program& program) {
  program.step();
  // Seeded before the introduction, so the time spent reading it has no influence on the draw.
  seed_random(program.random_state, static_cast<double>(time_of_day(program.console.platform())));
  show_introduction(program);
  program.step().sleep_seconds(0);
  program.step();
  const float word_index = static_cast<float>(draw_word_index(random_real(program.random_state)));
  program.step();
  // Slots are asked for by 1 to 30, not from 0; a float holds these integers exactly.
  const std::string chosen_word = program.word_table.slot(static_cast<std::size_t>(word_index));
  const auto letter = show_letters(program, chosen_word);
  std::string answer = read_answer(program);
  program.step();
  answer = upper_cased(std::move(answer));
  show_verdict(program, chosen_word, letter, answer);
  program.step().sleep_seconds(0);
}

}  // namespace pelimora
