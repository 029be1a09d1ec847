// The PC keys the page passes to the program: the modifier bits of its key words, and the key
// that types a character.

export const kShift = 1, kCtrl = 2, kAlt = 4;

// The keys of a US layout for the characters they type (the program's scan codes are the PC's,
// by physical key); a character none of them types goes by the key left of Z of ISO keyboards.
const plainKeys = {
  '-': 'Minus', '=': 'Equal', '[': 'BracketLeft', ']': 'BracketRight', '\\': 'Backslash',
  ';': 'Semicolon', "'": 'Quote', '`': 'Backquote', ',': 'Comma', '.': 'Period', '/': 'Slash',
  ' ': 'Space', '\t': 'Tab', '\n': 'Enter', '\r': 'Enter',
};
const shiftedKeys = {
  '!': 'Digit1', '@': 'Digit2', '#': 'Digit3', '$': 'Digit4', '%': 'Digit5', '^': 'Digit6',
  '&': 'Digit7', '*': 'Digit8', '(': 'Digit9', ')': 'Digit0', '_': 'Minus', '+': 'Equal',
  '{': 'BracketLeft', '}': 'BracketRight', '|': 'Backslash', ':': 'Semicolon', '"': 'Quote',
  '~': 'Backquote', '<': 'Comma', '>': 'Period', '?': 'Slash',
};

// The key for a character: its code, whether Shift goes with it, and the character it passes
// (none for Enter and Tab, which are keys of their own).
export function keyOfCharacter(character) {
  if (/^[0-9]$/.test(character)) return { code: `Digit${character}`, shift: false, text: character };
  if (/^[a-z]$/.test(character)) return { code: `Key${character.toUpperCase()}`, shift: false, text: character };
  if (/^[A-Z]$/.test(character)) return { code: `Key${character}`, shift: true, text: character };
  if (character in plainKeys) {
    const code = plainKeys[character];
    return { code, shift: false, text: code === 'Enter' || code === 'Tab' ? '' : character };
  }
  if (character in shiftedKeys) return { code: shiftedKeys[character], shift: true, text: character };
  return { code: 'IntlBackslash', shift: false, text: character };
}
