// What the page's tests and benchmark share: a local server for the built page (with or without
// the isolation headers), Debian's Chromium driven by playwright-core, and looks at the page.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

export const pageDir = process.env.PELIMORA_PAGE_DIR ||
  new URL('../../build-web/page', import.meta.url).pathname;

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.json': 'application/manifest+json', '.png': 'image/png',
                '.psf': 'application/octet-stream', '.copyright': 'text/plain' };

// A host name that is not localhost, so that a page served under it over http is not a secure
// context; the browsers that launch() starts resolve it to this machine.
export const plainHost = 'pelimora.test';

// Serves the page's files; isolation: send COOP and COEP, as scripts/web does; host: the name
// in the page's address; missing: paths answered 404, as if the files were not there.
export async function serve({ isolation = true, host = 'localhost', missing = [] } = {}) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = normalize(join(pageDir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(pageDir) || !existsSync(file) || missing.includes(path)) {
      response.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream' };
    if (isolation) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    response.writeHead(200, headers).end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://${host}:${server.address().port}/`, close: () => server.close() };
}

function chromiumPath() {
  if (process.env.PELIMORA_CHROMIUM) return process.env.PELIMORA_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'])
    .toString().trim();
}

// A fresh profile each time: nothing carried over, no service worker left from another test.
export async function launch(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'pelimora-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    acceptDownloads: true,
    timezoneId: 'UTC',
    viewport: { width: 1280, height: 800 },
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync',
           `--host-resolver-rules=MAP ${plainHost} 127.0.0.1`],
    ...options,
  });
  const page = context.pages()[0] || await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  return {
    context, page,
    close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); },
  };
}

export const screenText = (page) => page.locator('#screen-text').textContent();

// Waits until the screen's text holds text (a string or a RegExp).
export async function waitForScreen(page, text, timeout = 10000) {
  const pattern = typeof text === 'string' ? text : text.source;
  const isRegExp = typeof text !== 'string';
  await page.waitForFunction(([p, r]) => {
    const shown = document.getElementById('screen-text').textContent;
    return r ? new RegExp(p).test(shown) : shown.includes(p);
  }, [pattern, isRegExp], { timeout, polling: 'raf' });
}

export const waitForLeds = (page, byte, timeout = 10000) =>
  page.waitForFunction((b) => window.pelimoraPage.leds === b, byte, { timeout, polling: 'raf' });

// Types a text and Enter, key by key, as a user would.
export async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

export async function toMenu(page, url) {
  await page.goto(url);
  await waitForScreen(page, "Donnez l'adresse du port parallèle");
  await typeLine(page, '888');
  await waitForScreen(page, 'Choix');
}

// The chaser at delay 0, running.
export async function startChaser(page, url) {
  await toMenu(page, url);
  await typeLine(page, '4');
  await waitForScreen(page, 'Entrez une valeur de temporisation');
  await typeLine(page, '0');
  await waitForScreen(page, 'Appuyez sur une touche pour terminer');
}

// The run's LED log, saved with the page's button: [seconds, byte] pairs.
export async function savedLedLog(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-log')]);
  const text = readFileSync(await download.path()).toString();
  return { text, writes: text.split('\n').filter(Boolean).map((line) => line.split(' ').map(Number)) };
}

// The glyph bitmap rows of a character in a PSF1 font with a Unicode table.
export function glyphRows(font, character) {
  const height = font[3];
  const glyphs = font[2] & 1 ? 512 : 256;
  let table = 4 + glyphs * height;
  for (let glyph = 0; glyph < glyphs; ++glyph) {
    let found = false;
    for (;;) {
      const code = font[table] | (font[table + 1] << 8);
      table += 2;
      if (code === 0xFFFF) break;
      if (code === character.codePointAt(0)) found = true;
    }
    if (found) return [...font.subarray(4 + glyph * height, 4 + (glyph + 1) * height)];
  }
  throw new Error(`no glyph for ${character}`);
}
