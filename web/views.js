// The page's views of the picture, as the window has them (each scaled as fit.js scales any): the console with its small LED board,
// the console with a large board under it, or the large board alone for a class reading it
// from the back of a room. Chosen by ?vue=console|both|board in the address, the three buttons
// or F12 (which the program never reads); until then, the one that suits the page's shape, again
// when the device is turned. The worker draws the picture for the view it finds in the shared
// buffer.

export const views = ['console', 'both', 'board'];

const buttons = { console: 'view-console', both: 'view-both', board: 'view-board' };

// The console and its small board fill a page from 4:3 to 16:10; a wider or taller one has
// room for the large board too, but for a phone held sideways, whose height the console needs.
// (index.html lays the page out for it with the same query.)
const phoneSideways = '(orientation: landscape) and (max-height: 500px)';
function viewForShape(width, height) {
  if (window.matchMedia(phoneSideways).matches) return 'console';
  return 10 * width > 16 * height || 4 * height > 3 * width ? 'both' : 'console';
}

const askedView = () => {
  const asked = new URLSearchParams(location.search).get('vue');
  return views.includes(asked) ? asked : null;
};

export function initialView() {
  return askedView() || viewForShape(window.innerWidth, window.innerHeight);
}

// show(view) passes a view to the worker; returns the function that goes round them.
export function wireViews(first, show) {
  let current = first;
  let chosen = askedView() !== null;
  const choose = (view, byUser = true) => {
    current = view;
    for (const [name, id] of Object.entries(buttons)) {
      document.getElementById(id).setAttribute('aria-pressed', String(name === view));
    }
    // A reload, or the address given to another machine, keeps the view chosen.
    if (byUser) {
      chosen = true;
      const address = new URL(location.href);
      address.searchParams.set('vue', view);
      history.replaceState(null, '', address);
    }
    show(view);
  };
  for (const [name, id] of Object.entries(buttons)) {
    document.getElementById(id).addEventListener('click', () => choose(name));
  }
  choose(first, false);
  // Turned, or held sideways: the view that suits the new shape, until the user chose one.
  for (const query of ['(orientation: landscape)', phoneSideways]) {
    window.matchMedia(query).addEventListener('change', () => {
      const view = viewForShape(window.innerWidth, window.innerHeight);
      if (!chosen && view !== current) choose(view, false);
    });
  }
  return () => choose(views[(views.indexOf(current) + 1) % views.length]);
}

// Whether the large board shows the byte's decimal value: off unless ?valeur=1, as working it
// out is the learner's part; the button "Valeur décimale" turns it on and off.
export function initialBoardValue() {
  return new URLSearchParams(location.search).get('valeur') === '1';
}

// show(on) passes the choice to the worker.
export function wireBoardValue(first, show) {
  const button = document.getElementById('board-value');
  const choose = (on) => {
    button.setAttribute('aria-pressed', String(on));
    const address = new URL(location.href);
    if (on) address.searchParams.set('valeur', '1'); else address.searchParams.delete('valeur');
    history.replaceState(null, '', address);
    show(on);
  };
  button.addEventListener('click', () => choose(button.getAttribute('aria-pressed') !== 'true'));
  choose(first);
}
