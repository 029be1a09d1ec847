// The picture (the console and its LED board) scaled to the largest size that fits the visible
// area (visualViewport, which shrinks when a device's keyboard opens) beside the page's other
// parts. The canvas keeps its native pixels and is scaled by CSS: by a whole number of device
// pixels, crisp, when one comes within a tenth of the largest fit; smoothly otherwise, so that
// the text stays readable at any size.
//
// Where the on-screen keyboard lies over the picture (a phone held sideways), the picture keeps
// the size that the whole height gives, also while a device's keyboard takes most of the screen
// (the on-screen one then steps aside), and moves up when the cursor's row would be covered.

const kCrispShare = 0.9;
// A visible height under this share of the tallest seen at the same width: a device's keyboard.
const kDeviceKeyboardShare = 0.75;
// Room kept between the cursor's row and what covers the picture, in CSS pixels.
const kCursorMargin = 4;

const inFlow = (element) => !['absolute', 'fixed'].includes(getComputedStyle(element).position);

// fit(cell) scales the picture; cell: the cursor's cell in the picture's pixels ({ y, height }),
// or null. typing: the console's text area, whose focus brings up a touch device's keyboard.
export function pictureFitter(canvas, page, machine, keyboard, typing) {
  const touch = window.matchMedia('(pointer: coarse)');
  let seenWidth = 0;
  let tallest = 0;  // the visible height at that width before a device's keyboard came
  return (cell) => {
    const view = window.visualViewport || { width: window.innerWidth, height: window.innerHeight };
    if (view.width !== seenWidth) {
      seenWidth = view.width;
      tallest = 0;
    }
    tallest = Math.max(tallest, view.height);
    const over = !inFlow(keyboard);
    // Only a touch device's keyboard takes the height so; a window made lower is smaller room.
    const deviceKeyboard = over && touch.matches && document.activeElement === typing &&
                           view.height < kDeviceKeyboardShare * tallest;
    if (!deviceKeyboard) tallest = view.height;
    page.classList.toggle('device-keyboard', deviceKeyboard);

    machine.style.transform = '';
    const style = getComputedStyle(page);
    const width = view.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    // The room the rest of the page takes: the height of its contents but the picture's (the
    // page itself may be taller, as in full screen); what lies over the page takes none.
    const bottom = Math.max(...[...page.children].filter(inFlow).map((child) => child.getBoundingClientRect().bottom));
    const used = bottom - page.getBoundingClientRect().top + parseFloat(style.paddingBottom);
    const height = tallest - (used - canvas.getBoundingClientRect().height);
    const ratio = window.devicePixelRatio || 1;
    const largest = Math.max(0.05, Math.min(width / canvas.width, height / canvas.height)) * ratio;
    const whole = Math.floor(largest);
    const crisp = whole >= 1 && whole >= largest * kCrispShare;
    const factor = (crisp ? whole : largest) / ratio;
    canvas.style.width = `${canvas.width * factor}px`;
    canvas.style.height = `${canvas.height * factor}px`;
    canvas.style.imageRendering = crisp ? 'pixelated' : 'auto';

    if (!cell) return;
    const keyboardTop = over && !keyboard.hidden && !deviceKeyboard ? keyboard.getBoundingClientRect().top : Infinity;
    const covered = Math.min(view.height, keyboardTop) - kCursorMargin;
    const cursorBottom = canvas.getBoundingClientRect().top + (cell.y + cell.height) * factor;
    if (cursorBottom > covered) machine.style.transform = `translateY(${covered - cursorBottom}px)`;
  };
}
