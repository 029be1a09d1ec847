// The picture (the console and its LED board) scaled to the largest size that fits the visible
// area (visualViewport, which shrinks when a device's keyboard opens) beside the page's other
// parts. The canvas keeps its native pixels and is scaled by CSS: by a whole number of device
// pixels, crisp, when one comes within a tenth of the largest fit; smoothly otherwise, so that
// the text stays readable at any size.

const kCrispShare = 0.9;

export function fitPicture(canvas, page) {
  const view = window.visualViewport || { width: window.innerWidth, height: window.innerHeight };
  const style = getComputedStyle(page);
  const width = view.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  // The room the rest of the page takes: the height of its contents but the picture's (the
  // page itself may be taller, as in full screen).
  const bottom = Math.max(...[...page.children].map((child) => child.getBoundingClientRect().bottom));
  const used = bottom - page.getBoundingClientRect().top + parseFloat(style.paddingBottom);
  const height = view.height - (used - canvas.getBoundingClientRect().height);
  const ratio = window.devicePixelRatio || 1;
  const largest = Math.max(0.05, Math.min(width / canvas.width, height / canvas.height)) * ratio;
  const whole = Math.floor(largest);
  const crisp = whole >= 1 && whole >= largest * kCrispShare;
  const factor = (crisp ? whole : largest) / ratio;
  canvas.style.width = `${canvas.width * factor}px`;
  canvas.style.height = `${canvas.height * factor}px`;
  canvas.style.imageRendering = crisp ? 'pixelated' : 'auto';
}
