// The pelimora page: runs the program in a Web Worker (worker.js, the core compiled to
// WebAssembly), passes it the keys through a SharedArrayBuffer, and shows the frames it sends,
// one per animation frame at most, asking for the next once the last is on the screen.

import { LedSerial } from './led_serial.js';

// Where things are in the shared buffer; the worker reads this from the start message.
const layout = {
  signal: 0,        // bumped and notified on anything the page passes
  frameWanted: 1,   // 1 once the last frame is shown
  ledLogWanted: 2,
  keysWritten: 3,   // keys put in the ring so far
  keysRead: 4,      // keys the worker took so far
  clockAnswer: 5,   // bumped when clockValue holds the page's time of day
  clockValue: 6,    // hundredths of a second since local midnight
  keyRing: 8,
  keySlots: 64,
  keyWords: 8,      // one word of pressed, modifiers and character, then the code's ASCII
};
const kShift = 1, kCtrl = 2, kAlt = 4;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
const consoleArea = $('console');
const ledSerial = new LedSerial({ connect: $('led-connect'), install: $('led-install'),
                                  status: $('led-serial-status'), progress: $('led-install-progress'),
                                  console: consoleArea });

// What tests and the benchmark look at.
const state = { phase: 'starting', frames: 0, leds: 0, startedAt: performance.now() };
window.pelimoraPage = state;

let words = null;
let worker = null;
let frames = [];
let drawScheduled = false;
let audio = null;
let tones = 0;  // beeps sounding

function say(text) { $('status').textContent = text; }

function signal() {
  Atomics.add(words, layout.signal, 1);
  Atomics.notify(words, layout.signal);
}

function sendKey(pressed, code, text, modifiers) {
  if (state.phase !== 'running') return;
  const written = Atomics.load(words, layout.keysWritten);
  // A full buffer drops the key, as the PC's keyboard buffer does.
  if (written - Atomics.load(words, layout.keysRead) >= layout.keySlots) return;
  const entry = layout.keyRing + (written % layout.keySlots) * layout.keyWords;
  words[entry] = (pressed ? 1 << 30 : 0) | (modifiers << 24) | text;
  const codeBytes = new Uint8Array(words.buffer, (entry + 1) * 4, (layout.keyWords - 1) * 4);
  codeBytes.fill(0);
  for (let i = 0; i < Math.min(code.length, codeBytes.length - 1); ++i) codeBytes[i] = code.charCodeAt(i);
  Atomics.store(words, layout.keysWritten, written + 1);
  signal();
}

function onKey(event, pressed) {
  if (!event.code || state.phase !== 'running') return;
  // Full screen and the developer tools stay the browser's.
  if (event.code !== 'F11' && event.code !== 'F12') event.preventDefault();
  startAudio();
  let modifiers = (event.shiftKey ? kShift : 0) | (event.ctrlKey ? kCtrl : 0) | (event.altKey ? kAlt : 0);
  // AltGr on some systems reports Ctrl and Alt with the character it types.
  if (event.getModifierState && event.getModifierState('AltGraph')) modifiers &= ~(kCtrl | kAlt);
  const text = [...event.key].length === 1 ? event.key.codePointAt(0) : 0;
  sendKey(pressed, event.code, text, modifiers);
}

// A key the page's buttons stand for: pressed and let go.
function tap(code, modifiers, text = 0) {
  sendKey(true, code, text, modifiers);
  sendKey(false, code, text, modifiers);
  consoleArea.focus();
}

// The audio output is made at the first key (browsers allow sound only after one) and kept
// suspended between beeps, as a running one costs CPU even when silent.
function startAudio() {
  if (audio) return;
  try {
    audio = new AudioContext();
    audio.suspend();
  } catch {
    audio = null;
  }
}

// The PC speaker's beep: a square wave near 800 Hz for a quarter second.
async function beep() {
  if (!audio) return;
  await audio.resume();
  const tone = audio.createOscillator();
  const volume = audio.createGain();
  tone.type = 'square';
  tone.frequency.value = 800;
  volume.gain.value = 0.08;
  tone.connect(volume).connect(audio.destination);
  ++tones;
  tone.onended = () => {
    if (--tones === 0) audio.suspend();
  };
  tone.start();
  tone.stop(audio.currentTime + 0.25);
}

// The largest whole factor at which the picture fits, in device pixels, so its pixels stay crisp.
function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const full = document.fullscreenElement !== null;
  const width = (full ? window.innerWidth : window.innerWidth - 16) * ratio;
  const height = (full ? window.innerHeight : window.innerHeight - 200) * ratio;
  const factor = Math.max(1, Math.floor(Math.min(width / canvas.width, height / canvas.height)));
  canvas.style.width = `${(canvas.width * factor) / ratio}px`;
  canvas.style.height = `${(canvas.height * factor) / ratio}px`;
}

function ledsText(byte) {
  const lit = [7, 6, 5, 4, 3, 2, 1, 0].filter((bit) => (byte >> bit) & 1);
  return lit.length ? `LEDs lit: ${lit.join(', ')}` : 'No LED lit';
}

// The screen's text, one element a row, so that a screen reader announces the rows that change
// rather than the whole screen again.
function mirrorScreen(text) {
  const mirror = $('screen-text');
  const lines = text.split('\n');
  while (mirror.children.length < lines.length) mirror.appendChild(document.createElement('div'));
  while (mirror.children.length > lines.length) mirror.lastChild.remove();
  lines.forEach((line, row) => {
    const shown = row + 1 < lines.length ? `${line}\n` : line;
    if (mirror.children[row].textContent !== shown) mirror.children[row].textContent = shown;
  });
}

function draw() {
  drawScheduled = false;
  for (const frame of frames) {
    if (canvas.width !== frame.pictureWidth || canvas.height !== frame.pictureHeight) {
      canvas.width = frame.pictureWidth;
      canvas.height = frame.pictureHeight;
      fitCanvas();
    }
    if (frame.pixels) {
      context.putImageData(new ImageData(frame.pixels, frame.width, frame.height), frame.x, frame.y);
    }
    if (frame.text !== null) mirrorScreen(frame.text);
    if (frame.notices !== null) say(frame.notices.join(' · '));
    if (frame.bells > 0) beep();
    if (frame.leds !== state.leds || state.frames === 0) {
      state.leds = frame.leds;
      if ($('say-leds').checked) $('led-text').textContent = ledsText(frame.leds);
    }
    ++state.frames;
  }
  frames = [];
  if (state.phase === 'running') {
    Atomics.store(words, layout.frameWanted, 1);
    signal();
  }
}

function answerClock() {
  const now = new Date();
  const hundredths = ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
                     Math.floor(now.getMilliseconds() / 10);
  Atomics.store(words, layout.clockValue, hundredths);
  Atomics.add(words, layout.clockAnswer, 1);
  Atomics.notify(words, layout.clockAnswer);
}

function saveFile(name, text) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function onLedLog({ text, dropped, capacity }) {
  const lines = text.length ? text.split('\n').length - 1 : 0;
  let report = `Saved ${lines} LED writes.`;
  if (dropped > 0) report += ` ${dropped} older ones were dropped: the log keeps the latest ${capacity}.`;
  $('log-status').textContent = report;
  saveFile('pelimora-led-log.txt', text);
}

// The echo's job: to the print dialog, and as a file for a browser that cannot print.
function onPrintJob(text) {
  $('print-job').textContent = text;
  const file = $('print-file');
  if (file.href) URL.revokeObjectURL(file.href);
  file.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  $('print').hidden = false;
  state.printed = text;
  setTimeout(() => { try { window.print(); } catch { /* no printing here: the file stays */ } }, 0);
}

function onWorkerMessage({ data }) {
  switch (data.type) {
    case 'frame':
      ledSerial.show(data.leds);
      frames.push(data);
      if (!drawScheduled) {
        drawScheduled = true;
        requestAnimationFrame(draw);
      }
      break;
    case 'clock':
      answerClock();
      break;
    case 'led-log':
      onLedLog(data);
      break;
    case 'print-job':
      onPrintJob(data.text);
      break;
    case 'running':
      state.phase = 'running';
      break;
    case 'ended':
      state.phase = 'ended';
      $('ended').hidden = false;
      $('start-again').focus();
      break;
    case 'failed':
      state.phase = 'failed';
      say(`The program could not start: ${data.reason}`);
      break;
  }
}

function start() {
  words = new Int32Array(new SharedArrayBuffer((layout.keyRing + layout.keySlots * layout.keyWords) * 4));
  Atomics.store(words, layout.frameWanted, 1);
  state.phase = 'starting';
  state.frames = 0;
  frames = [];
  $('ended').hidden = true;
  worker = new Worker('worker.js');
  worker.onmessage = onWorkerMessage;
  worker.onerror = (event) => onWorkerMessage({ data: { type: 'failed', reason: event.message } });
  worker.postMessage({ type: 'start', buffer: words.buffer, layout, fontUrl: 'default8x16.psf' });
  consoleArea.focus();
}

function wire() {
  consoleArea.addEventListener('keydown', (event) => onKey(event, true));
  consoleArea.addEventListener('keyup', (event) => onKey(event, false));
  consoleArea.addEventListener('pointerdown', () => consoleArea.focus());
  $('pause').onclick = () => tap('Pause', 0);
  $('echo').onclick = () => tap('PrintScreen', kCtrl);
  $('break').onclick = () => tap('Pause', kCtrl);
  $('legend').onclick = () => tap('KeyT', kCtrl, 't'.codePointAt(0));
  $('full-screen').onclick = async () => {
    try {
      await $('machine').requestFullscreen();
      // Chromium leaves Ctrl+T, Ctrl+W and the like to a page that holds the keyboard lock.
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
    } catch { /* full screen refused: the page goes on as it is */ }
    consoleArea.focus();
  };
  $('save-log').onclick = () => {
    Atomics.store(words, layout.ledLogWanted, 1);
    signal();
    // A run that has ended answers from the worker's own loop.
    worker.postMessage({ type: 'serve' });
    consoleArea.focus();
  };
  $('say-leds').onchange = () => {
    $('led-text').textContent = $('say-leds').checked ? ledsText(state.leds) : '';
    consoleArea.focus();
  };
  $('start-again').onclick = () => {
    worker.terminate();
    start();
  };
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);
}

// SharedArrayBuffer needs a cross-origin-isolated page: served with the isolation headers, or
// through sw.js, which adds them.
async function isolate() {
  const tried = 'pelimora-isolation-tried';
  if (!window.isSecureContext || !('serviceWorker' in navigator) || sessionStorage.getItem(tried)) {
    say('This page needs cross-origin isolation: serve it with the headers ' +
        'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp, ' +
        'or over https (or localhost) so that its service worker can add them.');
    ledSerial.start();
    return;
  }
  sessionStorage.setItem(tried, '1');
  say('Setting up the page…');
  await navigator.serviceWorker.register('sw.js');
  await navigator.serviceWorker.ready;
  location.reload();
}

fitCanvas();
if (!window.crossOriginIsolated) {
  isolate();
} else {
  sessionStorage.removeItem('pelimora-isolation-tried');
  wire();
  start();
  ledSerial.start();
}
