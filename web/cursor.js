// The console's cursor, blinking in a small canvas of its own over the picture: each blink then
// costs the browser that one cell, and the program sends nothing while it waits. Each turn of
// the blink costs headless Chromium about 2 ms of CPU whatever its size (timer, canvas, frame
// and compositing), so the cursor turns at a text caret's pace, half a second on and half off,
// which keeps a page at rest under 1 % of a core. It shows at once, steady, wherever it moves.

export const kCursorPhaseMs = 500;

// element: the cursor's canvas, placed in the picture's box; picture: the picture's canvas;
// typing: the console's text area, which stands on the cursor's cell, so that a device brings
// that cell into view and shows an input method's words there.
export function consoleCursor(element, picture, typing) {
  const context = element.getContext('2d', { alpha: false, desynchronized: true });
  let shown = null;  // the cursor drawn: the frame's cursor, see core_link.js
  let on = true;
  let timer = 0;

  // The bar in its phase: its colour, or the picture's pixels under it.
  function draw() {
    const { x, y, barTop } = shown;
    if (on) {
      context.fillStyle = shown.colour;
      context.fillRect(0, 0, element.width, element.height);
    } else {
      context.drawImage(picture, x, y + barTop, element.width, element.height, 0, 0, element.width, element.height);
    }
  }

  function turn() {
    on = !on;
    draw();
    timer = setTimeout(turn, kCursorPhaseMs);
  }

  const same = (a, b) => a && b && ['x', 'y', 'width', 'barTop', 'barHeight', 'colour'].every((k) => a[k] === b[k]);

  // In shares of the picture, so that the picture's scaling takes it along.
  const share = (value, whole) => `${(100 * value) / whole}%`;

  return {
    // A frame's cursor, once the frame is on the picture; true when it went to another row.
    show(cursor) {
      if (same(cursor, shown)) {
        // The cell under the bar may have changed: the off phase shows it as it is now.
        if (!on && shown.barHeight > 0) draw();
        return false;
      }
      clearTimeout(timer);
      const moved = !shown || shown.y !== cursor.y;
      shown = cursor;
      on = true;
      typing.style.left = share(cursor.x, picture.width);
      typing.style.top = share(cursor.y, picture.height);
      element.hidden = cursor.barHeight === 0;
      if (element.hidden) return moved;
      element.width = cursor.width;
      element.height = cursor.barHeight;
      Object.assign(element.style, {
        left: share(cursor.x, picture.width), top: share(cursor.y + cursor.barTop, picture.height),
        width: share(cursor.width, picture.width), height: share(cursor.barHeight, picture.height),
      });
      draw();
      timer = setTimeout(turn, kCursorPhaseMs);
      return moved;
    },
    // The cursor's cell in the picture's pixels, or null before the first frame.
    cell: () => shown && { y: shown.y, height: shown.height },
    // The picture changed size: the cursor is placed again at the next frame.
    forget() {
      clearTimeout(timer);
      shown = null;
      element.hidden = true;
    },
  };
}
