// Text that does not come as key events with a key code: from virtual keyboards, input methods,
// dictation and paste. It arrives in the hidden text area over the console through its input
// events (Android sends keydown with keyCode 229 and key "Unidentified"), and each character
// goes to the program as the PC key that types it. The area's text is compared with what it
// held before, so a word that an input method corrects comes as Backspaces and the new
// characters, and a character a device sends both as a keydown and as text goes once.

// A key event whose text comes afterwards as input.
export const fromInputMethod = (event) =>
  event.isComposing || event.keyCode === 229 || event.key === 'Unidentified' || !event.code;

// Wires the text area: onKey(event, pressed) for key events with a code, onCharacter(character)
// and onBackspace() for what came as text.
export function attachTyping(area, { onKey, onCharacter, onBackspace }) {
  let held = '';         // the area's text at the last look
  let keyedText = null;  // the character that the last keydown already passed

  function takeText(composing) {
    const now = area.value;
    let common = 0;
    while (common < held.length && common < now.length && held[common] === now[common]) ++common;
    for (let i = common; i < held.length; ++i) onBackspace();
    for (const character of now.slice(common)) {
      if (character === keyedText) {
        keyedText = null;
      } else {
        onCharacter(character);
      }
    }
    // Emptied between words, so that it never grows; kept while an input method composes.
    if (composing) {
      held = now;
    } else {
      area.value = '';
      held = '';
    }
  }

  area.addEventListener('keydown', (event) => {
    if (fromInputMethod(event)) return;
    keyedText = [...event.key].length === 1 ? event.key : null;
    onKey(event, true);
  });
  area.addEventListener('keyup', (event) => {
    if (fromInputMethod(event)) return;
    keyedText = null;
    onKey(event, false);
  });
  // Backspace in an empty area changes no text: its intent is all there is.
  area.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'deleteContentBackward' && area.value === '' && held === '') onBackspace();
  });
  area.addEventListener('input', (event) => takeText(event.isComposing));
  area.addEventListener('compositionend', () => takeText(false));
}
