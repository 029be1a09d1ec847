import { kAlt, kCtrl, kShift, keyOfCharacter } from './keys.js';
import { attachTyping } from './typing.js';
import { buildKeyboard } from './onscreen_keyboard.js';
import { pictureFitter } from './fit.js';
import { consoleCursor } from './cursor.js';
import { latestEachSecond } from './announce.js';
import { startProgram } from './program.js';
import { wireSessions } from './session.js';
import { initialBoardValue, initialView, views, wireBoardValue, wireViews } from './views.js';
import { LedSerial } from './led_serial.js';

// The pelimora page: runs the program (the core compiled to WebAssembly), passes it the keys
// through a buffer of words, and shows the frames it sends, one per animation frame at most,
// asking for the next once the last is on the screen. The program runs in a Web Worker
// (worker.js), blocking on a SharedArrayBuffer, where the page is cross-origin isolated; on the
// main thread (main.js, built with Asyncify) anywhere else, and in pelimora.html.

// Where things are in the buffer; the program's link reads this at the start.
const layout = {
  signal: 0,        // bumped and notified on anything the page passes
  frameWanted: 1,   // 1 once the last frame is shown
  ledLogWanted: 2,
  keysWritten: 3,   // keys put in the ring so far
  keysRead: 4,      // keys the worker took so far
  clockAnswer: 5,   // bumped when clockValue holds the page's time of day
  clockValue: 6,    // hundredths of a second since local midnight
  view: 7,          // the view the worker draws: 0 console, 1 both, 2 board
  boardValue: 8,    // 1: the large board shows the byte's decimal value
  keyRing: 9,
  keySlots: 64,
  keyWords: 8,      // one word of pressed, modifiers and character, then the code's ASCII
};

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
const typing = $('typing');  // the console's text area, which takes every key
const cursor = consoleCursor($('cursor'), canvas, typing);
const fitter = pictureFitter(canvas, document.querySelector('main'), $('machine'), $('keyboard'), typing);
// The USB LED module over Web Serial: it follows the LEDs of the frames.
const ledSerial = new LedSerial({ connect: $('led-connect'), install: $('led-install'),
                                  status: $('led-serial-status'), progress: $('led-install-progress') });

// What tests and the benchmark look at.
const state = {
  phase: 'starting', frames: 0, leds: 0, startedAt: performance.now(), view: initialView(),
  boardValue: initialBoardValue(),
};
window.pelimoraPage = state;

let words = null;
let core = null;  // the running program (see program.js)
let frames = [];
let drawScheduled = false;
let audio = null;
let tones = 0;  // beeps sounding
let sessions = null;
let replayFile = null;  // the name of the recording being replayed
let nextView = null;  // goes round the views

function say(text) { $('status').textContent = text; }

function signal() {
  Atomics.add(words, layout.signal, 1);
  if (core) core.signal();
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
  // F6 is the page's, never the program's: the way out of the console to the page's controls.
  if (event.code === 'F6') {
    if (pressed) {
      event.preventDefault();
      [...$('toolbar').querySelectorAll('button')].find((button) => button.getClientRects().length > 0).focus();
    }
    return;
  }
  if (!event.code || state.phase !== 'running') return;
  // F12 is the page's own: the program never reads it.
  if (event.code === 'F12') {
    event.preventDefault();
    if (pressed && !event.repeat) nextView();
    return;
  }
  // Full screen stays the browser's.
  if (event.code !== 'F11') event.preventDefault();
  startAudio();
  let modifiers = (event.shiftKey ? kShift : 0) | (event.ctrlKey ? kCtrl : 0) | (event.altKey ? kAlt : 0);
  // AltGr on some systems reports Ctrl and Alt with the character it types.
  if (event.getModifierState && event.getModifierState('AltGraph')) modifiers &= ~(kCtrl | kAlt);
  const text = [...event.key].length === 1 ? event.key.codePointAt(0) : 0;
  sendKey(pressed, event.code, text, modifiers);
}

// A key pressed and let go.
function tap(code, text, modifiers) {
  sendKey(true, code, text, modifiers);
  sendKey(false, code, text, modifiers);
}

// A character that came as text: the key that types it.
function typeCharacter(character) {
  const { code, shift, text } = keyOfCharacter(character);
  tap(code, text ? text.codePointAt(0) : 0, shift ? kShift : 0);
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

function fit() {
  fitter(cursor.cell());
}

function ledsText(byte) {
  const lit = [7, 6, 5, 4, 3, 2, 1, 0].filter((bit) => (byte >> bit) & 1);
  return lit.length ? `LED allumées : ${lit.join(', ')}` : 'Aucune LED allumée';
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

// A frame after a quiet spell is drawn in a task of its own; frames that follow each other
// closely, once per animation frame. Each animation frame asked for costs the browser a frame of
// its own, which for the menu's nine cursor blinks a second was a third of its CPU.
const kFrameMs = 16;
let drawnAt = -Infinity;
function scheduleDraw() {
  if (drawScheduled) return;
  drawScheduled = true;
  if (performance.now() - drawnAt >= kFrameMs) setTimeout(draw, 0);
  else requestAnimationFrame(draw);
}

function draw() {
  drawScheduled = false;
  drawnAt = performance.now();
  for (const frame of frames) {
    if (canvas.width !== frame.pictureWidth || canvas.height !== frame.pictureHeight) {
      canvas.width = frame.pictureWidth;
      canvas.height = frame.pictureHeight;
      cursor.forget();
      fit();
    }
    if (frame.pixels) {
      context.putImageData(new ImageData(frame.pixels, frame.width, frame.height), frame.x, frame.y);
    }
    if (frame.text !== null) mirrorScreen(frame.text);
    if (frame.notices !== null) say(frame.notices.join(' · '));
    if (frame.bells > 0) beep();
    if (frame.leds !== state.leds || state.frames === 0) {
      state.leds = frame.leds;
      if ($('say-leds').checked) announceLeds(ledsText(frame.leds));
    }
    ++state.frames;
  }
  // A cursor on another row may need the picture moved to stay in view.
  if (frames.length && cursor.show(frames.at(-1).cursor)) fit();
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
  let report = `${lines} écritures des LED enregistrées.`;
  if (dropped > 0) report += ` ${dropped} plus anciennes ont été oubliées : le journal garde les ${capacity} dernières.`;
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

function onProgramMessage(data) {
  switch (data.type) {
    case 'frame':
      ledSerial.show(data.leds);
      frames.push(data);
      scheduleDraw();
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
    case 'record-line':
      sessions.recorded(data.line);
      break;
    case 'replay-refused':
      sessions.refused(replayFile, data.line, data.what);
      break;
    case 'running':
      state.phase = 'running';
      break;
    case 'ended':
      sessions.ended();
      state.phase = 'ended';
      setProgramControls(false);
      $('ended').hidden = false;
      $('start-again').focus();
      break;
    case 'failed':
      state.phase = 'failed';
      $('status').classList.add('alert');
      setProgramControls(false);
      say(`Ce navigateur ne peut pas lancer pelimora : ${data.reason}. Rechargez la page ; si ` +
          "l'erreur revient, ouvrez-la dans un navigateur récent (Firefox, Chromium, Edge ou Safari).");
      break;
  }
}

function showView(view) {
  state.view = view;
  if (!words) return;
  Atomics.store(words, layout.view, views.indexOf(view));
  signal();
}

function showBoardValue(on) {
  state.boardValue = on;
  if (!words) return;
  Atomics.store(words, layout.boardValue, on ? 1 : 0);
  signal();
}

// A run: live, or the replay of a recording's text.
function start(recording = null, fileName = null) {
  const size = (layout.keyRing + layout.keySlots * layout.keyWords) * 4;
  state.build = window.crossOriginIsolated ? 'worker' : 'main-thread';
  // Shared with a worker; a plain buffer for the main thread, read with Atomics all the same.
  words = new Int32Array(window.crossOriginIsolated ? new SharedArrayBuffer(size) : new ArrayBuffer(size));
  Atomics.store(words, layout.frameWanted, 1);
  Atomics.store(words, layout.view, views.indexOf(state.view));
  Atomics.store(words, layout.boardValue, state.boardValue ? 1 : 0);
  state.phase = 'starting';
  state.frames = 0;
  frames = [];
  $('ended').hidden = true;
  replayFile = fileName;
  sessions.starting(recording === null ? null : fileName);
  setProgramControls(true);
  // A replay starts in real time; its buttons change the pace.
  core = startProgram(words, layout, recording === null ? null : { recording, speed: 1 }, onProgramMessage);
  typing.focus();
}

// The controls that act on the program work while it runs.
function setProgramControls(enabled) {
  typing.readOnly = !enabled;
  for (const button of $('keyboard').querySelectorAll('button')) button.disabled = !enabled;
}

// Shows the on-screen keyboard, or hides it.
function showKeyboard(shown) {
  $('keyboard').hidden = !shown;
  $('show-keyboard').setAttribute('aria-expanded', String(shown));
  fit();
}

// Opens the controls behind "Menu" (a phone's), or closes them.
function openMenu(open) {
  $('menu').setAttribute('aria-expanded', String(open));
}

// A control used with a pointer leaves the focus where it was (in the console, so that typing
// goes on there, and a touch device's keyboard does not open for it).
function keepFocus(control) {
  control.addEventListener('mousedown', (event) => event.preventDefault());
}

function wire() {
  sessions = wireSessions({
    restart: (recording, fileName) => {
      core.stop();
      start(recording, fileName);
    },
    tap, saveFile,
  });
  state.session = () => sessions.text();
  nextView = wireViews(state.view, showView);
  wireBoardValue(state.boardValue, showBoardValue);
  attachTyping(typing, {
    onKey,
    onCharacter: typeCharacter,
    onBackspace: () => tap('Backspace', 0, 0),
  });
  // The device's keyboard opens only for a focus given in the tap itself; the controls behind
  // Menu close for the typing.
  $('console').addEventListener('click', () => {
    typing.focus();
    openMenu(false);
  });
  buildKeyboard($('keyboard'), (pressed, code, text, modifiers) =>
    sendKey(pressed, code, text ? text.codePointAt(0) : 0, modifiers));
  for (const control of document.querySelectorAll('#toolbar button, #controls label, #replay button')) {
    keepFocus(control);
  }
  $('show-keyboard').onclick = () => showKeyboard($('keyboard').hidden);
  $('menu').onclick = () => openMenu($('menu').getAttribute('aria-expanded') !== 'true');
  $('controls').addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || $('menu').getClientRects().length === 0) return;
    openMenu(false);
    $('menu').focus();
  });
  // The whole page goes full screen, so that its keyboard and controls come along.
  $('full-screen').onclick = async () => {
    try {
      if (document.fullscreenElement) {
        await document.exitFullscreen();
        return;
      }
      await document.querySelector('main').requestFullscreen();
      // Chromium leaves Ctrl+T, Ctrl+W and the like to a page that holds the keyboard lock.
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
    } catch { /* full screen refused: the page goes on as it is */ }
  };
  $('save-log').onclick = () => {
    Atomics.store(words, layout.ledLogWanted, 1);
    signal();
    if (state.phase === 'ended') core.serve();
  };
  $('say-leds').onchange = () => {
    $('led-text').textContent = $('say-leds').checked ? ledsText(state.leds) : '';
  };
  $('start-again').onclick = () => {
    if (newRelease) {
      location.reload();
      return;
    }
    core.stop();
    start();
  };
  (window.visualViewport || window).addEventListener('resize', fit);
  // The LED module's controls and line come and change; the picture takes the room left.
  const ledRoom = new ResizeObserver(() => fit());
  ledRoom.observe($('toolbar'));
  ledRoom.observe($('controls'));
  ledRoom.observe($('led-serial-status'));
  document.addEventListener('fullscreenchange', fit);
}

// The service worker keeps the page's files for offline use and adds the isolation headers, so
// that from the next visit on a secure host the program runs in its worker.
// A new release that takes over while the page is open is loaded whole at the next start, so
// that the page never runs with files of two releases.
let newRelease = false;
function registerServiceWorker() {
  if (!window.isSecureContext || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
  const hadController = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => { newRelease = hadController; });
  navigator.serviceWorker.register('sw.js').catch(() => { /* the page runs without it */ });
}

// The LED states for screen readers: at most one announcement a second, always the latest.
const announceLeds = latestEachSecond((text) => {
  if ($('say-leds').checked) $('led-text').textContent = text;
});

wire();
showKeyboard(window.matchMedia('(pointer: coarse)').matches);
start();
registerServiceWorker();
ledSerial.start();
