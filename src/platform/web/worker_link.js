// The Web Worker's side of the page link (put before emscripten's code with --pre-js, after
// core_link.js): the program blocks in Atomics.wait on the page's signal word, woken by the
// page's Atomics.notify or by its deadline, so the worker takes no time while the program waits.
'use strict';

var Module = { noInitialRun: true };
var pelimoraReady = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });

var pelimoraLink = Object.assign(pelimoraLinkTo((message, transfer) => postMessage(message, transfer)), {
  nextKey(codePointer, size) {
    return this.takeKey(codePointer, size);
  },

  timeOfDay() {
    const l = this.layout, w = this.words;
    const asked = Atomics.load(w, l.clockAnswer);
    postMessage({ type: 'clock' });
    // The page answers at once unless it is stuck; then the worker's own clock serves.
    if (Atomics.wait(w, l.clockAnswer, asked, 1000) === 'timed-out') return pelimoraTimeOfDay();
    return Atomics.load(w, l.clockValue);
  },

  wait(timeoutMs) {
    const w = this.words, signal = this.layout.signal;
    const now = Atomics.load(w, signal);
    if (now === this.seen) Atomics.wait(w, signal, now, timeoutMs < 0 ? Infinity : timeoutMs);
    this.seen = Atomics.load(w, signal);
  },
});

var pelimoraRun = 0;

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    pelimoraLink.words = new Int32Array(message.buffer);
    pelimoraLink.layout = message.layout;
    Promise.all([
      fetch(message.fontUrl).catch(() => null).then((response) => {
        if (!response || !response.ok) throw pelimoraFailure('la police de la console ne se charge pas');
        return response.arrayBuffer();
      }),
      pelimoraReady,
    ]).then(([font]) => {
      pelimoraRun = pelimoraLink.newRun(font);
      postMessage({ type: 'running' });
      _pelimora_run(pelimoraRun);
      postMessage({ type: 'ended' });
    }).catch((error) => postMessage({ type: 'failed', reason: error.told ? error.message : pelimoraUntold }));
  } else if (message.type === 'serve' && pelimoraRun) {
    _pelimora_serve_requests(pelimoraRun);
  }
};
