// Announcements for screen readers that follow a fast-changing state: at most one a second,
// always the latest, never a queue.

// A function that passes its value to show: at once when the last showing is a second old or
// more, else once that second is over, with the latest value given meanwhile.
export function latestEachSecond(show) {
  let shownAt = -Infinity;
  let latest;
  let timer = null;
  return (value) => {
    latest = value;
    if (timer !== null) return;
    const wait = shownAt + 1000 - performance.now();
    const showLatest = () => {
      timer = null;
      shownAt = performance.now();
      show(latest);
    };
    if (wait <= 0) showLatest();
    else timer = setTimeout(showLatest, wait);
  };
}
