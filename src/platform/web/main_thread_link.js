// The main thread's side of the page link (put before emscripten's code with --pre-js, after
// core_link.js, in a build with Asyncify): where the worker would block, the program unwinds to
// the browser's event loop and is resumed when the page signals or the deadline comes. A
// program that computes without waiting gives the browser its turn when it looks for a key,
// at least every pelimoraTurnMs, so the page keeps drawing and taking keys.
'use strict';

var pelimoraTurnMs = 10;

var pelimoraLink = Object.assign(pelimoraLinkTo((message) => pelimoraLink.onMessage(message)), {
  onMessage: null,
  resume: null,     // wakes a waiting program
  lastTurn: 0,
  channel: new MessageChannel(),

  timeOfDay: pelimoraTimeOfDay,

  // Both imports below sleep through Asyncify.handleSleep (one that calls its wakeUp at once
  // does not unwind); the program, resumed, calls the import again, which must then call
  // handleSleep again to take its result.
  nextKey(codePointer, size) {
    const resuming = Asyncify.state === Asyncify.State.Rewinding;
    if (!resuming && performance.now() - this.lastTurn < pelimoraTurnMs) return this.takeKey(codePointer, size);
    return Asyncify.handleSleep((wakeUp) => this.afterTurn(() => wakeUp(this.takeKey(codePointer, size))));
  },

  wait(timeoutMs) {
    Asyncify.handleSleep((wakeUp) => {
      const w = this.words, signal = this.layout.signal;
      if (Atomics.load(w, signal) !== this.seen || timeoutMs === 0) {
        this.seen = Atomics.load(w, signal);
        wakeUp();
        return;
      }
      let timer = null;
      this.resume = () => {
        clearTimeout(timer);
        this.resume = null;
        this.lastTurn = performance.now();
        this.seen = Atomics.load(w, signal);
        wakeUp();
      };
      if (timeoutMs > 0) timer = setTimeout(this.resume, timeoutMs);
    });
  },

  // The page passed something: a waiting program goes on once the page's handler is done.
  signal() {
    if (this.resume) queueMicrotask(() => this.resume && this.resume());
  },

  // Runs then after the browser's turn: a task of its own, so rendering and input come first,
  // without the clamping of nested timers.
  afterTurn(then) {
    this.channel.port1.onmessage = () => {
      this.lastTurn = performance.now();
      then();
    };
    this.channel.port2.postMessage(0);
  },
});

// Starts the run on the page's words and font; resolves when the program has ended.
Module.pelimoraStart = async ({ words, layout, font, onMessage }) => {
  pelimoraLink.words = words;
  pelimoraLink.layout = layout;
  pelimoraLink.onMessage = onMessage;
  pelimoraLink.lastTurn = performance.now();
  const run = pelimoraLink.newRun(font);
  onMessage({ type: 'running' });
  _pelimora_run(run);
  if (Asyncify.currData) await Asyncify.whenDone();
  return run;
};
Module.pelimoraSignal = () => pelimoraLink.signal();
Module.pelimoraServe = (run) => _pelimora_serve_requests(run);
