// The program, started on the page's words: in a Web Worker that blocks in Atomics.wait where
// the page is cross-origin isolated (the words then being a SharedArrayBuffer), on the page's own
// thread elsewhere. Each way gives the page the same handle: signal() when the page passed
// something, serve() for a request after the program's end, stop(); and the program's messages
// to onMessage.

// The program in a Web Worker, blocking in Atomics.wait on the shared words.
function workerProgram(words, layout, onMessage) {
  const worker = new Worker('worker.js');
  worker.onmessage = (event) => onMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    onMessage({ type: 'failed', reason: 'le fichier worker.js ne se charge pas' });
  };
  worker.postMessage({ type: 'start', buffer: words.buffer, layout, fontUrl: 'default8x16.psf' });
  return {
    signal: () => Atomics.notify(words, layout.signal),
    // A run that has ended answers from the worker's own loop.
    serve: () => worker.postMessage({ type: 'serve' }),
    stop: () => worker.terminate(),
  };
}

// An error whose text tells the person at the screen why the program cannot start; any other
// is told as the browser's failure to load the program.
function told(text) {
  const error = new Error(text);
  error.told = true;
  return error;
}

// pelimora.html carries the main-thread build and the font; the served page loads them.
function mainThreadBuild() {
  if (window.pelimoraMainThread) return Promise.resolve(window.pelimoraMainThread);
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'main.js';
    script.onload = () => resolve(window.pelimoraMainThread);
    script.onerror = () => reject(told('le fichier main.js ne se charge pas'));
    document.head.append(script);
  });
}

async function fontBytes() {
  const url = document.documentElement.dataset.font || 'default8x16.psf';
  const response = await fetch(url).catch(() => null);
  if (!response || !response.ok) throw told('la police de la console ne se charge pas');
  return response.arrayBuffer();
}

// The program on the page's own thread, giving the browser its turn at each wait.
function mainThreadProgram(words, layout, onMessage) {
  let program = null, run = 0, stopped = false;
  Promise.all([mainThreadBuild().then((build) => build({})), fontBytes()])
    .then(([module, font]) => {
      if (stopped) return null;
      program = module;
      return program.pelimoraStart({ words, layout, font, onMessage: (data) => !stopped && onMessage(data) });
    })
    .then((ended) => {
      if (ended === null || stopped) return;
      run = ended;
      onMessage({ type: 'ended' });
    })
    .catch((error) => !stopped && onMessage({
      type: 'failed', reason: error.told ? error.message : "il n'a pas pu charger le programme",
    }));
  return {
    signal: () => program && program.pelimoraSignal(),
    serve: () => run && program.pelimoraServe(run),
    // A program is stopped once it has ended, or before it starts: nothing of it runs on, and
    // what it would still say is not heard.
    stop: () => { stopped = true; },
  };
}

export function startProgram(words, layout, onMessage) {
  if (typeof WebAssembly !== 'object') {
    onMessage({ type: 'failed', reason: 'il ne connaît pas WebAssembly' });
    return { signal() {}, serve() {}, stop() {} };
  }
  return window.crossOriginIsolated ? workerProgram(words, layout, onMessage)
                                    : mainThreadProgram(words, layout, onMessage);
}
