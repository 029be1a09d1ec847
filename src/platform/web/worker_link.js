// The Web Worker's side of the page link (put before emscripten's code with --pre-js): the
// page's SharedArrayBuffer of keys and requests, and messages to the page. The program blocks
// in Atomics.wait on the page's signal word, woken by the page's Atomics.notify or by its
// deadline, so the worker takes no time while the program waits.
'use strict';

var Module = { noInitialRun: true };
var pelimoraReady = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });

var pelimoraLink = {
  words: null,  // Int32Array over the page's SharedArrayBuffer
  layout: null, // where things are in it, as the page says
  seen: 0,      // the page's signal word at the last look
  decoder: new TextDecoder(),

  timeOfDay() {
    const l = this.layout, w = this.words;
    const asked = Atomics.load(w, l.clockAnswer);
    postMessage({ type: 'clock' });
    // The page answers at once unless it is stuck; then the worker's own clock serves.
    if (Atomics.wait(w, l.clockAnswer, asked, 1000) === 'timed-out') {
      const now = new Date();
      return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
             Math.floor(now.getMilliseconds() / 10);
    }
    return Atomics.load(w, l.clockValue);
  },

  nextKey(codePointer, size) {
    const l = this.layout, w = this.words;
    const read = Atomics.load(w, l.keysRead);
    if (read === Atomics.load(w, l.keysWritten)) return -1;
    const entry = l.keyRing + (read % l.keySlots) * l.keyWords;
    const packed = w[entry];
    const codeBytes = new Uint8Array(w.buffer, (entry + 1) * 4, Math.min(size - 1, (l.keyWords - 1) * 4));
    let n = 0;
    while (n < codeBytes.length && codeBytes[n] !== 0) ++n;
    HEAPU8.set(codeBytes.subarray(0, n), codePointer);
    HEAPU8[codePointer + n] = 0;
    Atomics.store(w, l.keysRead, read + 1);
    return packed;
  },

  frameWanted() {
    return Atomics.load(this.words, this.layout.frameWanted);
  },

  // 0 console, 1 both, 2 board; a page without views has the console.
  view() {
    return this.layout.view === undefined ? 0 : Atomics.load(this.words, this.layout.view);
  },

  postFrame(pixels, stride, pictureHeight, x, y, width, height, leds, text, notices, bells) {
    Atomics.store(this.words, this.layout.frameWanted, 0);
    const frame = {
      type: 'frame', pictureWidth: stride, pictureHeight, x, y, width, height, leds, bells,
      text: text ? UTF8ToString(text) : null,
      notices: notices ? UTF8ToString(notices).split('\n').slice(0, -1) : null,
      pixels: null,
    };
    const transfer = [];
    if (pixels && width > 0 && height > 0) {
      const rows = new Uint8ClampedArray(width * height * 4);
      for (let row = 0; row < height; ++row) {
        const from = pixels + row * stride * 4;
        rows.set(HEAPU8.subarray(from, from + width * 4), row * width * 4);
      }
      frame.pixels = rows;
      transfer.push(rows.buffer);
    }
    postMessage(frame, transfer);
  },

  ledLogWanted() {
    return Atomics.exchange(this.words, this.layout.ledLogWanted, 0);
  },

  postLedLog(text, size, dropped, capacity) {
    postMessage({ type: 'led-log', text: this.decoder.decode(HEAPU8.slice(text, text + size)),
                  dropped, capacity });
  },

  postPrintJob(text, size) {
    postMessage({ type: 'print-job', text: this.decoder.decode(HEAPU8.slice(text, text + size)) });
  },

  postRecordLine(line) {
    postMessage({ type: 'record-line', line: UTF8ToString(line) });
  },

  postReplayRefused(line, what) {
    postMessage({ type: 'replay-refused', line, what: UTF8ToString(what) });
  },

  // The local date and time, as a recording's header gives them: 2026-12-31T10:41:07.
  localDate(out, size) {
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    stringToUTF8(`${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}T` +
                 `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`,
                 out, size);
  },

  wait(timeoutMs) {
    const w = this.words, signal = this.layout.signal;
    const now = Atomics.load(w, signal);
    if (now === this.seen) Atomics.wait(w, signal, now, timeoutMs < 0 ? Infinity : timeoutMs);
    this.seen = Atomics.load(w, signal);
  },
};

var pelimoraRun = 0;

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    pelimoraLink.words = new Int32Array(message.buffer);
    pelimoraLink.layout = message.layout;
    Promise.all([
      fetch(message.fontUrl).then((response) => {
        if (!response.ok) throw new Error('the font ' + message.fontUrl + ': ' + response.status);
        return response.arrayBuffer();
      }),
      pelimoraReady,
    ]).then(([font]) => {
      const bytes = new Uint8Array(font);
      const pointer = _malloc(bytes.length);
      HEAPU8.set(bytes, pointer);
      pelimoraRun = _pelimora_new_run(pointer, bytes.length);
      _free(pointer);
      if (!pelimoraRun) throw new Error('the font ' + message.fontUrl + ' is not a usable console font');
      postMessage({ type: 'running' });
      // A recording to replay, if the page gave one; the speed 0 is as fast as it goes.
      let recording = 0, size = -1;
      if (typeof message.recording === 'string') {
        const text = new TextEncoder().encode(message.recording);
        size = text.length;
        recording = _malloc(size + 1);
        HEAPU8.set(text, recording);
      }
      _pelimora_run(pelimoraRun, recording, size, message.replaySpeed || 0);
      if (recording) _free(recording);
      postMessage({ type: 'ended' });
    }).catch((error) => postMessage({ type: 'failed', reason: String(error.message || error) }));
  } else if (message.type === 'serve' && pelimoraRun) {
    _pelimora_serve_requests(pelimoraRun);
  }
};
