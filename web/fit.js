// The picture (the console and its LED board beside it) scaled to the largest size that fits the
// visible area (visualViewport, which shrinks when a device's keyboard opens) beside the page's
// other parts; on a narrow screen the board goes below the console when that makes the console
// larger. The canvas keeps its native pixels and is scaled by CSS: by a whole number of device
// pixels, crisp, when one comes within a tenth of the largest fit; smoothly otherwise, so that
// the text stays readable at any size.

const kCrispShare = 0.9;
// The console's share of the picture's width: 80 of its 104 columns, the board the other 24.
const kConsoleShare = 80 / 104;

// The picture's parts on the page: canvas (the whole picture), its frame consoleArea (which
// shows the console alone when the board goes below), boardView (the board's copy below),
// machine (holding them), page (holding everything). Returns whether the board is below.
export function fitPicture({ canvas, consoleArea, boardView, machine, page }) {
  const view = window.visualViewport || { width: window.innerWidth, height: window.innerHeight };
  const style = getComputedStyle(page);
  const width = view.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  // The room the rest of the page takes: the height of its contents but the picture's (the
  // page itself may be taller, as in full screen).
  const bottom = Math.max(...[...page.children].map((child) => child.getBoundingClientRect().bottom));
  const used = bottom - page.getBoundingClientRect().top + parseFloat(style.paddingBottom);
  const height = view.height - (used - machine.getBoundingClientRect().height);

  const consoleWidth = canvas.width * kConsoleShare;
  const beside = Math.min(width / canvas.width, height / canvas.height);
  const below = Math.min(width / consoleWidth, height / (2 * canvas.height));
  const stacked = below > beside;

  const ratio = window.devicePixelRatio || 1;
  const largest = Math.max(0.05, stacked ? below : beside) * ratio;
  const whole = Math.floor(largest);
  const crisp = whole >= 1 && whole >= largest * kCrispShare;
  const factor = (crisp ? whole : largest) / ratio;
  const rendering = crisp ? 'pixelated' : 'auto';
  canvas.style.width = `${canvas.width * factor}px`;
  canvas.style.height = `${canvas.height * factor}px`;
  canvas.style.imageRendering = rendering;
  consoleArea.style.width = stacked ? `${consoleWidth * factor}px` : '';
  machine.classList.toggle('stacked', stacked);
  boardView.hidden = !stacked;
  if (stacked) {
    boardView.width = canvas.width - consoleWidth;
    boardView.height = canvas.height;
    boardView.style.width = `${boardView.width * factor}px`;
    boardView.style.height = `${boardView.height * factor}px`;
    boardView.style.imageRendering = rendering;
  }
  return stacked;
}
