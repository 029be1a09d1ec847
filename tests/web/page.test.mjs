// The page in headless Chromium with real key events: the program as a learner meets it.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  glyphRows, hosts, launch, pageDir, savedLedLog, screenText, serve, startChaser, toMenu, typeLine,
  waitForLeds, waitForScreen,
} from './harness.mjs';

const palette = { 0: [0, 0, 0], 7: [0xAA, 0xAA, 0xAA], 11: [0x55, 0xFF, 0xFF], 14: [0xFF, 0xFF, 0x55] };
const kCellWidth = 9, kCellHeight = 16;

// Every behaviour on both builds of the program.
for (const { name, build, serving } of hosts) describe(`the page ${name}`, () => {
  let server, browser, page;
  before(async () => {
    server = await serve(serving);
    browser = await launch();
    page = browser.page;
  });
  after(async () => {
    await browser.close();
    server.close();
  });

  test('the start-up question in the font and colours of the VGA', async () => {
    await page.goto(server.url);
    await waitForScreen(page, "Donnez l'adresse du port parallèle de l'ordinateur (en décimal)");
    assert.equal(await page.evaluate(() => window.pelimoraPage.build), build);
    assert.match(await screenText(page), /^888 sur la plupart des ordinateurs, 956 pour IBM & Goupil$/m);
    const font = readFileSync(`${pageDir}/default8x16.psf`);
    // Each cell against its glyph: foreground where the font has a pixel, background elsewhere,
    // and the ninth column blank.
    const cellMatches = (row, column, character, foreground) => page.evaluate(
      ([x, y, rows, fg, bg]) => {
        const pixels = document.getElementById('screen').getContext('2d').getImageData(x, y, 9, 16).data;
        for (let dy = 0; dy < 16; ++dy) {
          for (let dx = 0; dx < 9; ++dx) {
            const lit = dx < 8 && (rows[dy] >> (7 - dx)) & 1;
            const want = lit ? fg : bg;
            const at = (dy * 9 + dx) * 4;
            if (pixels[at] !== want[0] || pixels[at + 1] !== want[1] || pixels[at + 2] !== want[2]) {
              return `pixel ${dx},${dy} is ${[...pixels.slice(at, at + 3)]}, not ${want}`;
            }
          }
        }
        return 'ok';
      },
      [(column - 1) * kCellWidth, (row - 1) * kCellHeight, glyphRows(font, character), palette[foreground], palette[0]]);
    assert.equal(await cellMatches(1, 1, 'D', 7), 'ok');
    assert.equal(await cellMatches(2, 1, '8', 14), 'ok', 'the addresses in yellow');
    assert.equal(await cellMatches(2, 5, 's', 11), 'ok', 'the text between them in cyan');
    // The README's picture of the page (doc/web.png is a copy), beside the built page.
    if (build === 'worker') await page.screenshot({ path: join(pageDir, '..', 'web.png') });
  });

  test('at a prompt the cursor blinks in its own canvas while the program sends no frame', async () => {
    await page.goto(server.url);
    await waitForScreen(page, "Donnez l'adresse du port parallèle");
    // The underline after "? " on row 3: scan lines 13 and 14 of the cell at column 3.
    const look = () => page.evaluate(() => {
      const cursor = document.getElementById('cursor');
      const lit = cursor.getContext('2d').getImageData(0, 0, 1, 1).data.slice(0, 3).some((v) => v > 0);
      const under = document.getElementById('screen').getContext('2d').getImageData(18, 45, 9, 2).data;
      const share = (value) => Number(parseFloat(value).toFixed(2));  // of the picture, in %
      return { frames: window.pelimoraPage.frames, lit, hidden: cursor.hidden, left: share(cursor.style.left),
               top: share(cursor.style.top), canvasHasIt: under.some((v, i) => i % 4 !== 3 && v > 0) };
    });
    const first = await look();
    assert.deepEqual({ ...first, frames: 0, lit: true },
                     { frames: 0, lit: true, hidden: false, left: 1.92, top: 11.25, canvasHasIt: false });
    // Off, then on again: the page's own turns.
    for (const lit of [!first.lit, first.lit]) {
      await page.waitForFunction((want) => document.getElementById('cursor').getContext('2d')
        .getImageData(0, 0, 1, 1).data.slice(0, 3).some((v) => v > 0) === want, lit, { polling: 'raf', timeout: 5000 });
    }
    assert.equal((await look()).frames, first.frames, 'no frame from the program while it waits');
  });

  test('every text in French, the notice from the program too, in a browser that speaks English', async () => {
    await page.goto(server.url);
    await waitForScreen(page, "Donnez l'adresse du port parallèle");
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
    assert.equal(await page.locator('#status').textContent(), "Sortie des LED : la carte à l'écran");
    assert.equal(await page.evaluate(() => navigator.language), 'en-US');
    // The file input's words are the browser's ("Choose File"): the page's own button shows.
    assert.equal((await page.locator('#open-session').boundingBox()).width <= 1, true);
    assert.equal(await page.locator('label.file-button').innerText(), 'Ouvrir une séance…');
    assert.doesNotMatch(await page.locator('body').innerText(), /\b(the|LED output|Choose|file)\b/);
  });

  test('a menu round trip: the functional test lights every LED for one second', async () => {
    await toMenu(page, server.url);
    await typeLine(page, '1');
    await waitForLeds(page, 255);
    await waitForLeds(page, 0);
    await waitForScreen(page, 'Choix');
    const { writes } = await savedLedLog(page);
    assert.deepEqual(writes.map(([, byte]) => byte), [255, 0]);
    // A second counted in the PC clock's ticks: 17 or 18 of them.
    const lit = writes[1][0] - writes[0][0];
    assert.ok(lit >= 0.93 && lit < 1.1, `lit for ${lit} s`);
    assert.match(await page.locator('#log-status').textContent(), /^2 écritures des LED enregistrées\.$/);
  });

  test('the chaser at delay 0 runs while the page answers, and a key stops it', async () => {
    await startChaser(page, server.url);
    const start = await page.evaluate(() => ({ frames: window.pelimoraPage.frames, at: performance.now() }));
    // The page keeps drawing frames and answering while the worker writes the LEDs flat out.
    const seen = new Set();
    while (seen.size < 3) {
      const t0 = Date.now();
      seen.add(await page.evaluate(() => window.pelimoraPage.leds));
      assert.ok(Date.now() - t0 < 500, 'the page answers at once');
    }
    await page.waitForFunction((f) => window.pelimoraPage.frames > f + 10, start.frames);
    await page.keyboard.press('Space');
    await waitForScreen(page, 'Choix');
    const end = await page.evaluate(() => ({ frames: window.pelimoraPage.frames, at: performance.now() }));
    const { writes } = await savedLedLog(page);
    assert.ok(writes.length > 1000, `${writes.length} LED writes`);
    // Never one message per write: at most a frame per display refresh, with some slack.
    const seconds = (end.at - start.at) / 1000;
    assert.ok(end.frames - start.frames < seconds * 70 + 10, `${end.frames - start.frames} frames in ${seconds} s`);
    assert.equal(writes.at(-1)[1], 0, 'the last write, LEDs off, is in the log');
    assert.ok([1, 2, 4, 8, 16, 32, 64, 128].includes(writes.at(-2)[1]));
  });

  test('the LED log keeps the latest 1 048 576 writes and says how many older ones it dropped', async () => {
    await startChaser(page, server.url);
    let log;
    do {
      await page.waitForTimeout(500);
      log = await savedLedLog(page);
    } while (!/oubliées/.test(await page.locator('#log-status').textContent()));
    assert.equal(log.writes.length, 1048576);
    assert.match(await page.locator('#log-status').textContent(),
      /^1048576 écritures des LED enregistrées\. \d+ plus anciennes ont été oubliées : le journal garde les 1048576 dernières\.$/);
    // Still in order, one lit LED after the other.
    const [, before] = log.writes.at(-2), [, last] = log.writes.at(-1);
    assert.equal(last, before === 128 ? 1 : before * 2);
    await page.keyboard.press('Space');
    await waitForScreen(page, 'Choix');
  });

  test('Shift alone ends a wait; the clock of the page seeds the word game', async () => {
    // The first game at noon draws TSAR, at midnight PIED.
    for (const [hour, first] of [[12, 'T'], [0, 'P']]) {
      await page.clock.setFixedTime(new Date(Date.UTC(2026, 0, 1, hour, 0, 0)));
      await toMenu(page, server.url);
      await typeLine(page, '6');
      await waitForScreen(page, 'Appuyer sur une touche pour lancer le jeu');
      await page.keyboard.down('Shift');
      await page.keyboard.up('Shift');
      await waitForLeds(page, first.charCodeAt(0));
    }
  });

  test('Alt+P pauses a count, letting go of P keeps it paused, the next key goes on', async () => {
    await toMenu(page, server.url);
    await typeLine(page, '3');
    await waitForScreen(page, 'N =');
    await typeLine(page, '9');
    await waitForLeds(page, 2);
    await page.keyboard.down('Alt');
    await page.keyboard.down('p');
    await page.keyboard.up('p');
    await page.keyboard.up('Alt');
    // Alt going down may end the count's second at once; from the next step on, it stands still
    // for longer than a step, and the page's requests are still answered.
    await page.waitForTimeout(300);
    const before = await savedLedLog(page);
    await page.waitForTimeout(1500);
    const during = await savedLedLog(page);
    assert.deepEqual(during.writes, before.writes);
    await page.keyboard.press('Space');
    await waitForLeds(page, before.writes.at(-1)[1] + 1);
  });

  test('an overflow stops the run with its report; start again begins anew', async () => {
    await toMenu(page, server.url);
    await typeLine(page, '2');
    await waitForScreen(page, 'Entrez un nombre entier compris entre 0 et 255');
    await typeLine(page, '7');
    await waitForLeds(page, 7);
    await page.keyboard.press('Space');
    await typeLine(page, '70000');
    await waitForScreen(page, /Dépassement de capacité dans ligne Pas de numéro de ligne dans module PELIMORA/);
    await waitForScreen(page, 'Appuyez sur une touche pour retourner au système');
    // The closing wait lets a quarter of a second go by before it takes a key.
    await page.waitForTimeout(400);
    await page.keyboard.press('Space');
    await page.locator('#start-again').waitFor({ state: 'visible' });
    assert.match(await screenText(page), /Dépassement de capacité/, 'the last screen stays');
    await page.click('#start-again');
    await waitForScreen(page, "Donnez l'adresse du port parallèle");
    assert.ok(await page.locator('#ended').isHidden());
  });

  test('entry 7 ends the program, the LED log can still be saved', async () => {
    await toMenu(page, server.url);
    await typeLine(page, '7');
    await page.locator('#start-again').waitFor({ state: 'visible' });
    assert.equal(await page.evaluate(() => window.pelimoraPage.phase), 'ended');
    // What acts on the program is disabled, and the focus is on the way to start again.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'start-again');
    assert.deepEqual(await page.evaluate(() => ({
      typing: document.getElementById('typing').readOnly,
      keys: [...document.querySelectorAll('#keyboard button')].every((button) => button.disabled),
    })), { typing: true, keys: true });
    const { writes } = await savedLedLog(page);
    assert.deepEqual(writes, []);
  });

  test('an AZERTY layout: the key of 2 types é (130), Shift with the key of 1 types 1', async () => {
    await toMenu(page, server.url);
    await typeLine(page, '5');
    await waitForScreen(page, 'Entrez un caractère S.V.P. sans valider');
    const cdp = await page.context().newCDPSession(page);
    const key = async (code, key, windowsVirtualKeyCode, modifiers = 0) => {
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key, text: key, windowsVirtualKeyCode, modifiers });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key, windowsVirtualKeyCode, modifiers });
    };
    await key('Digit2', 'é', 50);
    await waitForScreen(page, /son code ASCII est\s+130/);
    assert.equal(await page.evaluate(() => window.pelimoraPage.leds), 130);
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 16, modifiers: 8 });
    await key('Digit1', '1', 49, 8);
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 16 });
    await waitForLeds(page, 49);
    await waitForScreen(page, /son code ASCII est\s+49/);
  });

  test('the printer echo: turned off, its job opens the print dialog and is offered as a file', async () => {
    await toMenu(page, server.url);
    await page.evaluate(() => { window.print = () => { window.pelimoraPage.printDialogs = 1; }; });
    await page.keyboard.press('Alt+KeyE');
    await typeLine(page, '1');
    // The menu is on the screen before the test too: its end is told by the LEDs.
    await waitForLeds(page, 255);
    await waitForLeds(page, 0);
    await waitForScreen(page, 'Choix');
    await page.keyboard.press('Alt+KeyE');
    await page.waitForFunction(() => window.pelimoraPage.printDialogs === 1);
    assert.match(await page.locator('#print-job').textContent(), /^1\r\n 888 \r\nM  E  N  U \r\nModule PELIMORA - port parallèle\r\n/);
    assert.ok(await page.locator('#print-file').isVisible());
  });

  test('a file that does not load: the page says so in French, with what to do', async () => {
    const broken = await serve({ ...serving, missing: ['/default8x16.psf'] });
    try {
      await page.goto(broken.url);
      await page.waitForFunction(() => window.pelimoraPage.phase === 'failed');
      assert.match(await page.locator('#status').textContent(),
        /^Ce navigateur ne peut pas lancer pelimora : la police de la console ne se charge pas\. Rechargez la page ;/);
      assert.ok(await page.locator('#typing').evaluate((area) => area.readOnly));
    } finally {
      broken.close();
    }
  });

  test('the buttons send their keys and give the focus back to the console', async () => {
    await toMenu(page, server.url);
    const legend = await page.evaluate(() => document.getElementById('screen-text').children[24].textContent);
    await page.click('#show-keyboard');
    await page.getByRole('button', { name: 'Ctrl+T', exact: true }).click();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
    // Ctrl+T shows or hides the function keys' legend on row 25.
    await page.waitForFunction((before) => document.getElementById('screen-text').children[24].textContent !== before, legend);
    await page.click('#say-leds');
    assert.equal(await page.locator('#led-text').textContent(), 'Aucune LED allumée');
    await typeLine(page, '1');
    await page.waitForFunction(() => document.getElementById('led-text').textContent === 'LED allumées : 7, 6, 5, 4, 3, 2, 1, 0');
  });
  // The LEDs of the canvas, left to right: runs of columns holding a lit or an unlit LED's
  // colour, each with its width in the canvas and whether it is lit, and the mean luminance of
  // the lit and the unlit LEDs' pixels.
  const canvasLeds = () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const { width, height } = canvas;
    const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const lit = [0xFF, 0x50, 0x30], unlit = [0x50, 0x06, 0x06];
    const is = (at, c) => data[at] === c[0] && data[at + 1] === c[1] && data[at + 2] === c[2];
    const linear = (v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
    const luminance = (at) => 0.2126 * linear(data[at]) + 0.7152 * linear(data[at + 1]) + 0.0722 * linear(data[at + 2]);
    const columns = [];
    const light = { lit: [0, 0], unlit: [0, 0] };
    for (let x = 0; x < width; ++x) {
      let kind = null;
      for (let y = 0; y < height; ++y) {
        const at = (y * width + x) * 4;
        const found = is(at, lit) ? 'lit' : is(at, unlit) ? 'unlit' : null;
        if (found) {
          kind = found;
          light[found][0] += luminance(at);
          ++light[found][1];
        }
      }
      columns.push(kind);
    }
    const leds = [];
    for (let x = 0; x < width; ++x) {
      if (!columns[x]) continue;
      const start = x;
      while (x + 1 < width && columns[x + 1] === columns[start]) ++x;
      leds.push({ width: x - start + 1, lit: columns[start] === 'lit' });
    }
    const cssWidth = canvas.getBoundingClientRect().width;
    return { leds, canvasWidth: width, cssWidth, lit: light.lit[0] / light.lit[1], unlit: light.unlit[0] / light.unlit[1] };
  });

  const pictureSizes = { console: [936, 400], both: [720, 640], board: [960, 540] };
  const waitForView = (view) => page.waitForFunction(([v, [w, h]]) => {
    const canvas = document.getElementById('screen');
    return window.pelimoraPage.view === v && canvas.width === w && canvas.height === h;
  }, [view, pictureSizes[view]], { polling: 'raf' });

  test('the views during entry 2: eight LEDs, bit 7 on the left, lit as the byte says, large on the board', async () => {
    await toMenu(page, `${server.url}?vue=board`);
    await waitForView('board');
    await typeLine(page, '2');
    await waitForScreen(page, 'Entrez un nombre entier compris entre 0 et 255');
    // Keys typed on either side of a change of view all arrive.
    await page.keyboard.type('16');
    await page.keyboard.press('F12');
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await waitForLeds(page, 165);
    assert.equal(await page.evaluate(() => window.pelimoraPage.view), 'console', 'F12 went round to the console');
    for (const [button, view] of [['#view-board', 'board'], ['#view-both', 'both'], ['#view-console', 'console']]) {
      await page.click(button);
      await waitForView(view);
      assert.equal(new URL(page.url()).searchParams.get('vue'), view);
      assert.equal(await page.getAttribute(button, 'aria-pressed'), 'true');
      // The frame after a change holds all the picture: wait for its LEDs.
      let shot;
      for (let tries = 0; tries < 50; ++tries) {
        shot = await canvasLeds();
        if (shot.leds.length === 8) break;
        await page.waitForTimeout(20);
      }
      assert.deepEqual(shot.leds.map((led) => led.lit), [true, false, true, false, false, true, false, true], view);
      assert.ok((shot.lit + 0.05) / (shot.unlit + 0.05) >= 3, `${view}: luminance ${shot.lit} to ${shot.unlit}`);
      if (view === 'board') {
        const least = Math.min(...shot.leds.map((led) => led.width)) * shot.cssWidth / shot.canvasWidth;
        assert.ok(least >= shot.cssWidth / 12, `board: an LED ${least} px wide in a view ${shot.cssWidth} px wide`);
      }
    }
  });

  // White pixels in the canvas's lower half, where the board view has its weights and value.
  const whiteBelowLeds = () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const { width, height } = canvas;
    const data = canvas.getContext('2d').getImageData(0, height / 2, width, height / 2).data;
    let white = 0;
    for (let at = 0; at < data.length; at += 4) {
      if (data[at] === 255 && data[at + 1] === 255 && data[at + 2] === 255) ++white;
    }
    return white;
  });
  // The count once it differs from `before` (when given) and then holds for three looks.
  const whiteSettled = async (before = null) => {
    let white = await whiteBelowLeds(), same = 0;
    for (let tries = 0; tries < 100 && (white === before || same < 3); ++tries) {
      await page.waitForTimeout(30);
      const now = await whiteBelowLeds();
      same = now === white ? same + 1 : 0;
      white = now;
    }
    return white;
  };

  test('the button "Valeur décimale" shows the byte\'s value on the large board, kept in the address', async () => {
    await toMenu(page, `${server.url}?vue=board`);
    await waitForView('board');
    assert.equal(await page.getAttribute('#board-value', 'aria-pressed'), 'false', 'off by default');
    await typeLine(page, '2');
    await waitForScreen(page, 'Entrez un nombre entier compris entre 0 et 255');
    await typeLine(page, '165');
    await waitForLeds(page, 165);
    const weightsAlone = await whiteSettled();
    await page.click('#board-value');
    assert.equal(await page.getAttribute('#board-value', 'aria-pressed'), 'true');
    assert.equal(new URL(page.url()).searchParams.get('valeur'), '1');
    assert.equal(new URL(page.url()).searchParams.get('vue'), 'board');
    const withValue = await whiteSettled(weightsAlone);
    assert.ok(withValue > weightsAlone, `the value's white pixels: ${withValue} against ${weightsAlone}`);
    await page.click('#board-value');
    assert.equal(new URL(page.url()).searchParams.get('valeur'), null);
    assert.equal(await whiteSettled(withValue), weightsAlone, 'the value gone');
    // The address given to another machine, or a reload, brings the value back.
    await toMenu(page, `${server.url}?vue=board&valeur=1`);
    assert.equal(await page.getAttribute('#board-value', 'aria-pressed'), 'true');
  });

  test('changing the view while the chaser runs loses no LED change and takes no key', async () => {
    await startChaser(page, `${server.url}?vue=console`);
    for (const view of ['both', 'board', 'console', 'both']) {
      await page.waitForTimeout(100);
      if (view === 'console') await page.click('#view-console'); else await page.keyboard.press('F12');
      await waitForView(view);
    }
    assert.match(await screenText(page), /Appuyez sur une touche pour terminer/, 'the chaser goes on');
    await page.keyboard.press('Space');
    await waitForScreen(page, 'Choix');
    const { writes } = await savedLedLog(page);
    const bytes = writes.map(([, byte]) => byte);
    assert.equal(bytes.at(-1), 0, 'LEDs off at the end');
    const chase = bytes.slice(0, -1);
    assert.ok(chase.length > 100, `${chase.length} LED writes`);
    chase.forEach((byte, k) => {
      if (k > 0) assert.equal(byte, chase[k - 1] === 128 ? 1 : chase[k - 1] * 2, `write ${k}`);
    });
  });
});

describe('the page on a host without the isolation headers', () => {
  test('it runs on the main thread at once; its service worker makes the next visit isolated', async () => {
    const server = await serve({ isolation: false });
    const browser = await launch();
    try {
      await browser.page.goto(server.url);
      await waitForScreen(browser.page, "Donnez l'adresse du port parallèle");
      assert.equal(await browser.page.evaluate(() => window.pelimoraPage.build), 'main-thread');
      await browser.page.evaluate(() => navigator.serviceWorker.ready);
      await browser.page.reload();
      await waitForScreen(browser.page, "Donnez l'adresse du port parallèle");
      assert.equal(await browser.page.evaluate(() => window.pelimoraPage.build), 'worker');
    } finally {
      await browser.close();
      server.close();
    }
  });

  test('pelimora.html alone in a folder, opened as a file, runs the program', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'pelimora-file-'));
    copyFileSync(join(pageDir, 'pelimora.html'), join(folder, 'pelimora.html'));
    const browser = await launch();
    try {
      await toMenu(browser.page, `file://${folder}/pelimora.html`);
      await typeLine(browser.page, '1');
      await waitForLeds(browser.page, 255);
      await waitForLeds(browser.page, 0);
    } finally {
      await browser.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('index.html opened as a file goes on to pelimora.html beside it', async () => {
    const browser = await launch();
    try {
      await browser.page.goto(`file://${pageDir}/index.html`);
      await waitForScreen(browser.page, "Donnez l'adresse du port parallèle");
      assert.match(browser.page.url(), /\/pelimora\.html(\?|$)/);
    } finally {
      await browser.close();
    }
  });
});
