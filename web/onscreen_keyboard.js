// The on-screen keyboard: the keys a touch device lacks, and the program's keys that browsers
// keep for themselves, each a button named by its cap. Maj goes down when pressed and up after
// the next key (or when pressed again), as the program sees a real Shift. The buttons never take
// the focus from where it is when used with a pointer, so a device's own keyboard stays as it was.
import { kCtrl, kShift, keyOfCharacter } from './keys.js';

const letters = (text) => [...text].map((letter) => ({ cap: letter, character: letter.toLowerCase() }));
const named = (cap, code, name = cap) => ({ cap, code, name });

const rows = [
  [...[...'1234567890'].map((digit) => ({ cap: digit, character: digit })),
   named('⌫', 'Backspace', 'Retour arrière')],
  letters('AZERTYUIOP'),
  [...letters('QSDFGHJKLM'), named('Entrée', 'Enter')],
  [{ cap: 'Maj', shift: true }, ...letters('WXCVBN'), named('↑', 'ArrowUp', 'Flèche haut')],
  [named('Échap', 'Escape'), { cap: 'Espace', character: ' ', wide: true },
   named('←', 'ArrowLeft', 'Flèche gauche'), named('↓', 'ArrowDown', 'Flèche bas'),
   named('→', 'ArrowRight', 'Flèche droite')],
  // The keys that stand for a PC's: the pause key, the printer echo, break, the legend.
  [{ cap: 'Pause', code: 'Pause', title: 'La touche Pause : la touche suivante fait reprendre' },
   { cap: 'Écho imprimante', code: 'PrintScreen', modifiers: kCtrl, title: "Ctrl+Impr. écran : l'écho sur l'imprimante" },
   { cap: 'Ctrl+C', code: 'KeyC', modifiers: kCtrl, text: 'c', title: "Arrête le programme, comme Ctrl+Pause" },
   { cap: 'Ctrl+Pause', code: 'Pause', modifiers: kCtrl, title: 'La touche Break : arrête le programme' },
   { cap: 'Ctrl+T', code: 'KeyT', modifiers: kCtrl, text: 't', title: 'Montre ou cache la légende des touches de fonction' }],
];

// Fills container with the keys; send(pressed, code, text, modifiers) passes one key event.
export function buildKeyboard(container, send) {
  let shiftButton = null;
  let shifted = false;

  function setShift(down) {
    shifted = down;
    shiftButton.setAttribute('aria-pressed', String(down));
    send(down, 'ShiftLeft', '', down ? kShift : 0);
  }

  function press(key) {
    if (key.shift) {
      setShift(!shifted);
      return;
    }
    let { code, text = '', modifiers = 0 } = key;
    if (key.character !== undefined) {
      ({ code, text } = keyOfCharacter(shifted ? key.character.toUpperCase() : key.character));
    }
    if (shifted) modifiers |= kShift;
    send(true, code, text, modifiers);
    send(false, code, text, modifiers);
    if (shifted) setShift(false);
  }

  for (const row of rows) {
    const line = document.createElement('div');
    line.className = 'keyboard-row';
    for (const key of row) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = key.cap;
      if (key.name && key.name !== key.cap) button.setAttribute('aria-label', key.name);
      if (key.title) button.title = key.title;
      if (key.wide) button.classList.add('wide');
      if (key.shift) {
        shiftButton = button;
        button.setAttribute('aria-pressed', 'false');
      }
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => press(key));
      line.append(button);
    }
    container.append(line);
  }
}
