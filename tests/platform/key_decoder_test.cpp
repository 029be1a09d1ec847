/*
 * Byte strings as terminals send them go into a KeyDecoder, and the key presses and releases that
 * come out are compared with tables of expected events. feed adds its results to a DecodedInput,
 * so one such object can gather several reads; awaiting_more tells whether the bytes so far may
 * still grow into something longer, and timeout settles them as they stand. The sequence tables
 * run through expect_decodes, which repeats each case with the reads split after every byte.
 * PipedInputDecoder is fed in the same way but takes redirected input, where an Escape begins no
 * sequence.
 */
#include "platform/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/key_codes.hpp"

namespace pelimora {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in KeyEvent's own
// namespace, outside the unnamed one below. The int{} conversions make the one-byte fields print
// as numbers; streamed directly they would come out as raw characters.
void PrintTo(const KeyEvent& key, std::ostream* os) {
  *os << (key.pressed ? "press" : "release") << "{scan 0x" << std::hex << key.scan_code << std::dec
      << ", char " << int{key.character} << ", mods " << int{key.modifiers} << "}";
}

namespace terminal {
namespace {

using Keys = std::vector<KeyEvent>;

// A scan code names a key, not what it types: 'a', 'A' and Ctrl+A all expect kA and differ only in
// character and modifiers.
constexpr std::uint16_t kA = 0x1E, kB = 0x30, kC = 0x2E, kO = 0x18, kP = 0x19, kZ = 0x2C;
constexpr std::uint16_t kTwoKey = 0x03, kBracketKey = 0x1A;
constexpr std::uint8_t kCtrlAlt = kCtrl | kAlt;

// The defaults suit keys that type nothing, such as the cursor keys: character 0 and no modifiers.
KeyEvent press(std::uint16_t scan_code, std::uint8_t character = 0, std::uint8_t modifiers = 0) {
  return {true, scan_code, character, modifiers};
}

KeyEvent release(std::uint16_t scan_code, std::uint8_t character = 0, std::uint8_t modifiers = 0) {
  return {false, scan_code, character, modifiers};
}

// F1 to F10 have consecutive scan codes, so f(10) is kF1 + 9, but F11 and F12 do not follow on and
// are named. Any n above 11 gives F12, and n must be at least 1.
std::uint16_t f(int n) {
  return n <= 10 ? static_cast<std::uint16_t>(scan::kF1 + n - 1)
                 : (n == 11 ? scan::kF11 : scan::kF12);
}

struct Case {
  std::string bytes;
  Keys keys;
  // Counts characters that came in but have no key event to stand for them; rows that leave it out
  // expect none.
  int dropped = 0;
};

// Feeds the bytes at once and then one at a time (as split reads deliver them): both must give
// the same keys, with nothing left pending.
void expect_decodes(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder whole;
    DecodedInput at_once;
    whole.feed(c.bytes, at_once);
    EXPECT_EQ(at_once.keys, c.keys);
    EXPECT_EQ(at_once.dropped_characters, c.dropped);
    // A complete input must not leave the decoder waiting, or the front end would hold a key back
    // until the timeout.
    EXPECT_FALSE(whole.awaiting_more());

    KeyDecoder split;
    DecodedInput bytewise;
    // The view has an explicit length of one, so a NUL byte is fed like the others.
    for (const char byte : c.bytes) split.feed(std::string_view(&byte, 1), bytewise);
    EXPECT_EQ(bytewise.keys, c.keys);
    EXPECT_EQ(bytewise.dropped_characters, c.dropped);
  }
}

TEST(KeyDecoder, TypedCharacters) {
  // Expected characters are one-byte PC codes, not Unicode: é arrives as two bytes and becomes
  // 130, with scan code 0. A well-formed character without a code is one drop however many bytes
  // it has, so the three bytes of € count once. Control bytes become Ctrl with a letter (1 is
  // Ctrl+A, 26 is Ctrl+Z), except 8, 9 and 13, which are Backspace, Tab and Enter. The NUL case
  // needs the counted std::string constructor, since a plain literal would end at the NUL and give
  // an empty string.
  expect_decodes({
      {"a", {press(kA, 'a')}},
      {"A", {press(kA, 'A')}},
      {" ", {press(scan::kSpace, ' ')}},
      {"\xC3\xA9", {press(0, 130)}},      // é
      {"\xE2\x94\x80", {press(0, 196)}},  // ─
      {"\xC2\xA0", {press(0, 255)}},      // no-break space
      {"\xE2\x82\xAC", {}, 1},            // € has no code
      {"\xF0\x9F\x98\x80"
       "a",
       {press(kA, 'a')},
       1},
      {"\xFF\x80", {}, 2},  // malformed bytes: one drop each
      {"\x7F", {press(scan::kBackspace, 8)}},
      {"\x08", {press(scan::kBackspace, 8)}},
      {"\r", {press(scan::kEnter, 13)}},
      {"\t", {press(scan::kTab, 9)}},
      {"\x01", {press(kA, 1, kCtrl)}},
      {"\x03", {press(kC, 3, kCtrl)}},  // Ctrl+C is a character like the others
      {"\x1A", {press(kZ, 26, kCtrl)}},
      {"\n", {press(0x24, 10, kCtrl)}},  // Ctrl+J
      {std::string(1, '\0'), {press(kTwoKey, 0, kCtrl)}},
      {"\x1C", {press(0x2B, 28, kCtrl)}},
      {"ab\x1B[Ac", {press(kA, 'a'), press(kB, 'b'), press(scan::kUp), press(kC, 'c')}},
  });
}

TEST(KeyDecoder, CursorAndFunctionKeysOfCommonTerminals) {
  // Several terminals' spellings lead to one key: Home comes as [H, OH, [1~ and [7~. The numbers
  // before ~ have gaps, so they cannot be turned into function keys by one subtraction: 15 is F5
  // but 17 is F6, and 21 is F10 but 23 is F11.
  expect_decodes({
      {"\x1B[A", {press(scan::kUp)}},
      {"\x1B[B", {press(scan::kDown)}},
      {"\x1B[C", {press(scan::kRight)}},
      {"\x1B[D", {press(scan::kLeft)}},
      {"\x1BOA", {press(scan::kUp)}},
      {"\x1BOD", {press(scan::kLeft)}},
      {"\x1B[H", {press(scan::kHome)}},
      {"\x1B[F", {press(scan::kEnd)}},
      {"\x1BOH", {press(scan::kHome)}},
      {"\x1BOF", {press(scan::kEnd)}},
      {"\x1B[1~", {press(scan::kHome)}},
      {"\x1B[4~", {press(scan::kEnd)}},
      {"\x1B[7~", {press(scan::kHome)}},
      {"\x1B[8~", {press(scan::kEnd)}},
      {"\x1B[2~", {press(scan::kInsert)}},
      {"\x1B[3~", {press(scan::kDelete)}},
      {"\x1B[5~", {press(scan::kPageUp)}},
      {"\x1B[6~", {press(scan::kPageDown)}},
      {"\x1B[E", {press(0x4C)}},
      {"\x1BOP", {press(f(1))}},
      {"\x1BOS", {press(f(4))}},
      {"\x1B[11~", {press(f(1))}},
      {"\x1B[15~", {press(f(5))}},
      {"\x1B[17~", {press(f(6))}},
      {"\x1B[21~", {press(f(10))}},
      {"\x1B[23~", {press(f(11))}},
      {"\x1B[24~", {press(f(12))}},
      {"\x1B[[A", {press(f(1))}},
      {"\x1B[[E", {press(f(5))}},
      {"\x1B[25~", {press(f(3), 0, kShift)}},
      {"\x1B[Z", {press(scan::kTab, 0, kShift)}},
  });
}

TEST(KeyDecoder, ModifierParametersAndAltPrefix) {
  // The modifier parameter is one more than a sum of Shift 1, Alt 2 and Ctrl 4, so 5 is Ctrl and 7
  // is Alt with Ctrl. An Escape in front of a key or sequence means Alt, and only the last Escape
  // before it counts: three Escapes and [A give the Escape key, then Alt+Up. Literals such as
  // "\x1B" "a" are split because a hex escape would otherwise take the following letter as another
  // digit.
  expect_decodes({
      {"\x1B[1;5D", {press(scan::kLeft, 0, kCtrl)}},
      {"\x1B[1;5C", {press(scan::kRight, 0, kCtrl)}},
      {"\x1B[1;2A", {press(scan::kUp, 0, kShift)}},
      {"\x1B[1;3H", {press(scan::kHome, 0, kAlt)}},
      {"\x1B[1;7F", {press(scan::kEnd, 0, kCtrlAlt)}},
      {"\x1B[3;5~", {press(scan::kDelete, 0, kCtrl)}},
      {"\x1B[6;5~", {press(scan::kPageDown, 0, kCtrl)}},
      {"\x1B[1;5P", {press(f(1), 0, kCtrl)}},
      {"\x1BO2Q", {press(f(2), 0, kShift)}},
      {"\x1B[15;2~", {press(f(5), 0, kShift)}},
      {"\x1B[27;5;13~", {press(scan::kEnter, 10, kCtrl)}},  // xterm's other-keys form
      {"\x1B[27;5;97~", {press(kA, 1, kCtrl)}},
      {"\x1B"
       "a",
       {press(kA, 'a', kAlt)}},
      {"\x1BZ", {press(kZ, 'Z', kAlt)}},
      {"\x1B\r", {press(scan::kEnter, 13, kAlt)}},
      {"\x1B\x7F", {press(scan::kBackspace, 8, kAlt)}},
      {"\x1B\x01", {press(kA, 1, kCtrlAlt)}},
      {"\x1B\xC3\xA9", {press(0, 130, kAlt)}},
      {"\x1B\x1B[A", {press(scan::kUp, 0, kAlt)}},
      {"\x1B\x1B\x1B[A", {press(scan::kEscape, 27), press(scan::kUp, 0, kAlt)}},
      {"\x1B\x1Bx", {press(scan::kEscape, 27), press(0x2D, 'x', kAlt)}},
  });
}

TEST(KeyDecoder, UnknownOrBrokenSequencesLeakNothing) {
  // A sequence that names no key vanishes whole, without counting as a dropped character, and what
  // follows it is decoded normally. A byte that cannot belong to a sequence ends it and is then
  // read for itself, as with the Ctrl+C after "[1;". The 10000 digits and 300 semicolons check
  // that overlong parameters neither overflow into a key nor spill out as text.
  expect_decodes({
      {"\x1B[99~x", {press(0x2D, 'x')}},
      {"\x1B[1;5X", {}},
      {"\x1B[200~", {}},
      {"\x1B[>1;2c", {}},   // secondary device attributes
      {"\x1B[?1;2$y", {}},  // intermediate bytes
      {"\x1B[[Z", {}},
      {"\x1B[9~\x1B[27~\x1B[3u", {}},  // no key of these forms has these numbers
      {"\x1BO5x", {}},
      {"\x1B[1;\x03", {press(kC, 3, kCtrl)}},  // cut short: the sequence goes, the byte stays
      {"\x1B[12\xC3\xA9", {press(0, 130)}},
      {"\x1B[" + std::string(10000, '7') + "A" + "b", {press(kB, 'b')}},
      {"\x1B[" + std::string(300, ';') + "u", {}},
  });
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  const struct {
    std::string bytes;
    Keys keys;  // up to and with the timeout
    int dropped = 0;
  } cases[] = {
      {"\x1B", {press(scan::kEscape, 27)}},
      {"\x1B\x1B", {press(scan::kEscape, 27), press(scan::kEscape, 27)}},
      {"\x1B\x1B\x1B", Keys(3, press(scan::kEscape, 27))},
      {"\x1B[", {press(kBracketKey, '[', kAlt)}},
      {"\x1BO", {press(kO, 'O', kAlt)}},
      {"\x1B\x1B[", {press(scan::kEscape, 27), press(kBracketKey, '[', kAlt)}},
      {"\x1B[1;", {}},
      {"\x1B[[", {}},
      {"\xC3", {}, 1},
      {"\x1B\xC3", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder decoder;
    DecodedInput out;
    decoder.feed(c.bytes, out);
    // Each of these inputs could still be continued, so the decoder has to report that it is
    // waiting before the timeout settles it.
    EXPECT_TRUE(decoder.awaiting_more());
    decoder.timeout(out);
    EXPECT_FALSE(decoder.awaiting_more());
    EXPECT_EQ(out.keys, c.keys);
    EXPECT_EQ(out.dropped_characters, c.dropped);
    // What comes next starts afresh.
    DecodedInput next;
    // These two bytes would be the rest of a cursor-up sequence if an Escape were still
    // remembered; after the timeout they have to be typed characters.
    decoder.feed("[A", next);
    EXPECT_EQ(next.keys, (Keys{press(kBracketKey, '['), press(kA, 'A')}));
  }
}

TEST(KeyDecoder, EscapeIsHeldBackUntilTheTimeout) {
  KeyDecoder decoder;
  DecodedInput out;
  decoder.feed("\x1B", out);
  // No key may be reported yet, because the Escape can still turn out to be an Alt prefix, as it
  // does with the next read. feed is given no time, so the waiting is ended by more bytes or by
  // the caller's timeout.
  EXPECT_TRUE(out.keys.empty());
  decoder.feed("a", out);  // a later read before the timeout still belongs to it
  EXPECT_EQ(out.keys, Keys{press(kA, 'a', kAlt)});
}

TEST(KeyDecoder, NothingPendingMakesTheTimeoutHarmless) {
  KeyDecoder decoder;
  DecodedInput out;
  decoder.feed("a", out);
  EXPECT_FALSE(decoder.awaiting_more());
  // The key gathered before stays the only one: a timeout that comes with nothing pending adds no
  // Escape and repeats nothing.
  decoder.timeout(out);
  EXPECT_EQ(out.keys, Keys{press(kA, 'a')});
}

TEST(KeyDecoder, KittyProtocolKeys) {
  // The form is key:shifted:base-layout ; modifiers:event ; text, where event 2 is a repeat and 3
  // a release. In "97:65;6u" the 6 is 1 + Shift 1 + Ctrl 4, which gives the A key with character
  // 1. Given text wins over the key's own character, and each of its code points is typed:
  // "104:8364:105" gives h, one drop for € and i. The release of a key whose character has no code
  // is still reported, and counts no drop.
  expect_decodes({
      {"\x1B[97;1;97u", {press(kA, 'a')}},
      {"\x1B[97u", {press(kA, 'a')}},
      {"\x1B[97;1:2;97u", {press(kA, 'a')}},  // a repeat counts as a press
      {"\x1B[97;1:3u", {release(kA, 'a')}},
      {"\x1B[97:65;2;65u", {press(kA, 'A', kShift)}},
      {"\x1B[97:65;2u", {press(kA, 'A', kShift)}},
      {"\x1B[97;65;65u", {press(kA, 'A')}},  // Caps Lock: the text decides
      {"\x1B[97;5u", {press(kA, 1, kCtrl)}},
      {"\x1B[99;5u", {press(kC, 3, kCtrl)}},
      {"\x1B[97:65;6u", {press(kA, 1, kCtrl | kShift)}},
      {"\x1B[49;5u", {press(0x02, 0, kCtrl)}},  // Ctrl+1 types nothing on the PC
      {"\x1B[97;3u", {press(kA, 'a', kAlt)}},
      {"\x1B[1089::99;5u", {press(kC, 3, kCtrl)}},           // Cyrillic layout: the key's place
      {"\x1B[233::50;1;233u", {press(kTwoKey, 130)}},        // é on the 2 key
      {"\x1B[0;;229u", {press(0, 134)}},                     // text without a key: å
      {"\x1B[0;;104:233u", {press(0, 'h'), press(0, 130)}},  // composed text: each typed
      {"\x1B[104;1;104:8364:105u", {press(0x23, 'h'), press(0x17, 'i')}, 1},
      {"\x1B[1103;1;1103u", {}, 1},  // я has no code
      {"\x1B[1103;1:3u", {release(0)}},
      {"\x1B[32;1;32u", {press(scan::kSpace, ' ')}},
      {"\x1B[13u", {press(scan::kEnter, 13)}},
      {"\x1B[13;1:3u", {release(scan::kEnter, 13)}},
      {"\x1B[13;5u", {press(scan::kEnter, 10, kCtrl)}},
      {"\x1B[127u", {press(scan::kBackspace, 8)}},
      {"\x1B[9;2u", {press(scan::kTab, 0, kShift)}},
      {"\x1B[27u", {press(scan::kEscape, 27)}},
      {"\x1B[1;1:3D", {release(scan::kLeft)}},
      {"\x1B[1;5:1D", {press(scan::kLeft, 0, kCtrl)}},
      {"\x1B[3;1:3~", {release(scan::kDelete)}},
      {"\x1B[13~", {press(f(3))}},
      {"\x1B[1;1:2P", {press(f(1))}},
      {"\x1B[57376u", {}},  // F13: no PC key, and no character either
      {"\x1B[57428u", {}},
  });
}

TEST(KeyDecoder, KittyModifierLockKeypadAndSystemKeys) {
  // Lock states travel in the modifier parameter too but are left out of the event: 65 is 1 + Caps
  // Lock 64 and 129 is 1 + Num Lock 128, both expected as no modifiers. A modifier key's own press
  // carries its modifier, its release does not. Ctrl turns Pause into Break, a different scan
  // code, on the release as well as the press.
  expect_decodes({
      {"\x1B[57441;2u", {press(scan::kLeftShift, 0, kShift)}},
      {"\x1B[57441;1:3u", {release(scan::kLeftShift)}},
      {"\x1B[57447;2u", {press(scan::kRightShift, 0, kShift)}},
      {"\x1B[57442;5u", {press(scan::kLeftCtrl, 0, kCtrl)}},
      {"\x1B[57448;5u", {press(scan::kRightCtrl, 0, kCtrl)}},
      {"\x1B[57443;3u", {press(scan::kLeftAlt, 0, kAlt)}},
      {"\x1B[57449;3u", {press(scan::kRightAlt, 0, kAlt)}},
      {"\x1B[57453u", {press(scan::kRightAlt)}},  // AltGr
      {"\x1B[57358;65u", {press(scan::kCapsLock)}},
      {"\x1B[57359u", {press(scan::kScrollLock)}},
      {"\x1B[57360;129u", {press(scan::kNumLock)}},
      {"\x1B[57361;5u", {press(scan::kPrintScreen, 0, kCtrl)}},
      {"\x1B[57362u", {press(scan::kPause)}},
      {"\x1B[57362;5u", {press(scan::kBreak, 0, kCtrl)}},
      {"\x1B[57362;5:3u", {release(scan::kBreak, 0, kCtrl)}},
      {"\x1B[57400;129;49u", {press(0x4F, '1')}},
      {"\x1B[57409;129u", {press(0x53, '.')}},
      {"\x1B[57410u", {press(0xE035, '/')}},
      {"\x1B[57410;5u", {press(0xE035, 0, kCtrl)}},
      {"\x1B[57414u", {press(0xE01C, 13)}},
      {"\x1B[57417u", {press(0x4B)}},
      {"\x1B[57427~", {press(0x4C)}},
  });
}

TEST(KeyDecoder, AltLettersStandInForPauseEchoAndBreak) {
  const KeyEvent pause = press(scan::kNumLock, 0, kCtrl);
  const KeyEvent echo = press(scan::kPrintScreen, 0, kCtrl);
  const KeyEvent break_key = press(scan::kBreak, 0, kCtrl);
  expect_decodes({
      {"\x1Bp", {pause}},
      {"\x1BP", {pause}},
      {"\x1B"
       "e",
       {echo}},
      {"\x1B"
       "E",
       {echo}},
      {"\x1B"
       "b",
       {break_key}},
      {"\x1B"
       "B",
       {break_key}},
      {"\x1B[112;3u", {pause}},
      {"\x1B[112:80;4u", {pause}},
      {"\x1B[101;3u", {echo}},
      {"\x1B[98;3u", {break_key}},
      {"\x1B[112;7u", {press(kP, 16, kCtrlAlt)}},  // Ctrl+Alt+P is no stand-in
      {"p", {press(kP, 'p')}},
      // Let go of the P after the Alt: the release is the pause key's, so it keeps the pause.
      {"\x1B[57443;3u\x1B[112;3u\x1B[57443;1:3u\x1B[112;1:3u\x1B[112;1:3u",
       {press(scan::kLeftAlt, 0, kAlt), pause, release(scan::kLeftAlt),
        release(scan::kNumLock, 0, kCtrl), release(kP, 'p')}},
  });
}

// Answers to the front end's queries share the input stream with the keys, so they have to be
// recognised there and must not be typed into the program.
TEST(KeyDecoder, CapabilityAnswers) {
  KeyDecoder decoder;
  DecodedInput out;
  decoder.feed("\x1B[?31u", out);
  EXPECT_EQ(out.kitty_flags, 31);
  EXPECT_FALSE(out.primary_attributes);
  decoder.feed("\x1B[?62;22c", out);
  EXPECT_TRUE(out.primary_attributes);
  EXPECT_TRUE(out.keys.empty());

  // A fresh result shows what this answer alone reports: a terminal without the keyboard protocol
  // gives its attributes and no flags.
  DecodedInput legacy;
  decoder.feed("\x1B[?1;2c", legacy);
  EXPECT_TRUE(legacy.primary_attributes);
  EXPECT_FALSE(legacy.kitty_flags);
}

// Random bytes, rich in the bytes of sequences: nothing crashes or stays pending after the
// timeout, and the next key is decoded normally.
TEST(KeyDecoder, SurvivesArbitraryBytes) {
  const std::string alphabet = "\x1B[O;:?~u12357ABDPZac\x7F\r\x80\xC3\xA9\xE2\xF0";
  std::uint32_t state = 12345;
  // A fixed seed and arithmetic that wraps at 32 bits give the same bytes on each run, so a
  // failure can be repeated. The shift discards the lowest bits, which repeat after short cycles
  // in a generator of this kind.
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  // One decoder serves all rounds, so state left over from one input would show in a later one.
  KeyDecoder decoder;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const auto length = next() % 40;
    for (std::uint32_t i = 0; i < length; ++i) {
      // One byte in eight on average may have any value; the others come from the alphabet, so
      // that sequences form often.
      bytes +=
          next() % 8 == 0 ? static_cast<char>(next() & 0xFF) : alphabet[next() % alphabet.size()];
    }
    DecodedInput out;
    decoder.feed(bytes, out);
    decoder.timeout(out);
    ASSERT_FALSE(decoder.awaiting_more());
    DecodedInput after;
    decoder.feed("z", after);
    // A leftover Escape would make this Alt+Z, and a leftover sequence would swallow it.
    ASSERT_EQ(after.keys, Keys{press(kZ, 'z')}) << testing::PrintToString(bytes);
  }
}

// Without a terminal there are no sequences to wait for, so an Escape is a key at once and "[A"
// after it is text. A carriage return with a line feed is one Enter, even when the two come in
// separate reads: "\r\r\n\n" gives three, for the lone return, the pair and the lone feed. A
// character split between reads is put together as well.
TEST(PipedInputDecoder, EachCharacterIsAKeyAndLineEndsAreEnter) {
  const KeyEvent enter = press(scan::kEnter, 13);
  const struct {
    std::vector<std::string> reads;
    Keys keys;
    int dropped = 0;
  } cases[] = {
      {{"888\n2\n"},
       {press(0x09, '8'), press(0x09, '8'), press(0x09, '8'), enter, press(0x03, '2'), enter}},
      {{"a\r\nb\rc"}, {press(kA, 'a'), enter, press(kB, 'b'), enter, press(kC, 'c')}},
      {{"\r", "\n"}, {enter}},
      {{"\r\r\n\n"}, {enter, enter, enter}},
      {{"\xC3", "\xA9\xE2\x82\xACx"}, {press(0, 130), press(0x2D, 'x')}, 1},
      {{"\x1B[A"}, {press(scan::kEscape, 27), press(kBracketKey, '['), press(kA, 'A')}},
      {{"\t\x08"}, {press(scan::kTab, 9), press(scan::kBackspace, 8)}},
      {{"\x03"}, {press(kC, 3, kCtrl)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reads));
    PipedInputDecoder decoder;
    DecodedInput out;
    for (const auto& read : c.reads) decoder.feed(read, out);
    EXPECT_EQ(out.keys, c.keys);
    EXPECT_EQ(out.dropped_characters, c.dropped);
  }
}

}  // namespace
}  // namespace terminal
}  // namespace pelimora
