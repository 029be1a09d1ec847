// The program's side of the page link, the same in both builds (put before emscripten's code
// with --pre-js): the page's words of keys and requests, read with Atomics (over a
// SharedArrayBuffer in the worker, a plain buffer on the main thread), and messages to the page
// through post. Each build adds timeOfDay, wait, programDone (after _pelimora_run has returned,
// the program's end) and how it starts.
'use strict';

function pelimoraLinkTo(post) {
  return {
    words: null,  // Int32Array over the page's buffer
    layout: null, // where things are in it, as the page says
    seen: 0,      // the page's signal word at the last look
    decoder: new TextDecoder(),

    // The next key the page passed, packed as the page wrote it with its code copied to
    // codePointer; -1 when there is none.
    takeKey(codePointer, size) {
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

    // 1 when the large board shows the byte's decimal value.
    boardValue() {
      return this.layout.boardValue === undefined ? 0 : Atomics.load(this.words, this.layout.boardValue);
    },

    // cursor: seven ints, see web_main.cpp.
    postFrame(pixels, stride, pictureHeight, x, y, width, height, leds, text, notices, bells, cursor) {
      Atomics.store(this.words, this.layout.frameWanted, 0);
      const [cellX, cellY, cellWidth, cellHeight, barTop, barHeight, rgb] = HEAP32.subarray(cursor >> 2, (cursor >> 2) + 7);
      const frame = {
        type: 'frame', pictureWidth: stride, pictureHeight, x, y, width, height, leds, bells,
        cursor: { x: cellX, y: cellY, width: cellWidth, height: cellHeight, barTop, barHeight,
                  colour: `rgb(${rgb & 255}, ${(rgb >> 8) & 255}, ${(rgb >> 16) & 255})` },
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
      post(frame, transfer);
    },

    ledLogWanted() {
      return Atomics.exchange(this.words, this.layout.ledLogWanted, 0);
    },

    postLedLog(text, size, dropped, capacity) {
      post({ type: 'led-log', text: this.decoder.decode(HEAPU8.slice(text, text + size)),
             dropped, capacity });
    },

    postPrintJob(text, size) {
      post({ type: 'print-job', text: this.decoder.decode(HEAPU8.slice(text, text + size)) });
    },

    postRecordLine(line) {
      post({ type: 'record-line', line: UTF8ToString(line) });
    },

    postReplayRefused(line, what) {
      post({ type: 'replay-refused', line, what: UTF8ToString(what) });
    },

    // The local date and time, as a recording's header gives them: 2026-12-31T10:41:07.
    localDate(out, size) {
      const now = new Date();
      const two = (n) => String(n).padStart(2, '0');
      stringToUTF8(`${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}T` +
                   `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`,
                   out, size);
    },

    // Runs the program on the run to its end: live, or on replay = { recording, speed }, a
    // recording's text at speed times real time (0: as fast as it goes).
    async runProgram(run, replay) {
      let recording = 0, size = -1;
      if (replay) {
        const text = new TextEncoder().encode(replay.recording);
        size = text.length;
        recording = _malloc(size + 1);
        HEAPU8.set(text, recording);
      }
      _pelimora_run(run, recording, size, replay ? replay.speed : 0);
      await this.programDone();
      if (recording) _free(recording);
    },

    // The run on the font's bytes (an ArrayBuffer).
    newRun(font) {
      const bytes = new Uint8Array(font);
      const pointer = _malloc(bytes.length);
      HEAPU8.set(bytes, pointer);
      const run = _pelimora_new_run(pointer, bytes.length);
      _free(pointer);
      if (!run) throw pelimoraFailure("la police de la console n'est pas utilisable");
      return run;
    },
  };
}

// An error that says in words for the person at the screen why the program cannot start.
function pelimoraFailure(text) {
  const error = new Error(text);
  error.told = true;
  return error;
}

// What the page says for any other error: the browser could not load or run the program.
const pelimoraUntold = "il n'a pas pu charger le programme";

// The local time of day in hundredths of a second since midnight.
function pelimoraTimeOfDay() {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
         Math.floor(now.getMilliseconds() / 10);
}
