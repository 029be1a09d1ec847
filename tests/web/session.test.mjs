// Sessions between the page and the terminal's program: a session recorded in the page replays
// in the program with the same LED bytes in its log, and one recorded in a terminal (in the tick
// format of earlier versions) replays in the page with the same LED log. On both builds, and in
// pelimora.html opened as a file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  hosts, launch, pageDir, savedLedLog, serve, toMenu, typeLine, waitForScreen,
} from './harness.mjs';

const binary = process.env.PELIMORA_BINARY || '';
// The bytes of an LED log's lines, without their times.
const logBytes = (log) => log.split('\n').filter(Boolean).map((line) => line.split(' ')[1]);

const fixture = new URL('../platform/sessions/count-chaser-break', import.meta.url).pathname;

// Each way to have the page: open() gives its address.
const pages = [
  ...hosts.map(({ name, serving }) => ({
    name,
    open: async () => {
      const server = await serve(serving);
      return { url: server.url, close: () => server.close() };
    },
  })),
  {
    name: 'as pelimora.html opened as a file',
    open: async () => {
      const folder = mkdtempSync(join(tmpdir(), 'pelimora-file-'));
      copyFileSync(join(pageDir, 'pelimora.html'), join(folder, 'pelimora.html'));
      return { url: `file://${folder}/pelimora.html`, close: () => rmSync(folder, { recursive: true, force: true }) };
    },
  },
];

for (const { name, open } of pages) describe(`recorded sessions on the page ${name}`, () => {
  let site, browser, page, folder;
  before(async () => {
    site = await open();
    browser = await launch();
    page = browser.page;
    folder = mkdtempSync(join(tmpdir(), 'pelimora-session-'));
  });
  after(async () => {
    await browser.close();
    site.close();
    rmSync(folder, { recursive: true, force: true });
  });

  test('a session recorded in the page replays in the program with the same LED bytes',
       { skip: existsSync(binary) ? false : 'PELIMORA_BINARY names no native build' }, async () => {
    await toMenu(page, site.url);
    await typeLine(page, '3');
    await waitForScreen(page, 'N =');
    await typeLine(page, '2');
    await waitForScreen(page, 'Une touche pour terminer', 15000);
    await page.keyboard.press('Shift');
    await waitForScreen(page, 'Choix');
    const { text: pageLog } = await savedLedLog(page);
    const [download] = await Promise.all([page.waitForEvent('download'),
                                          page.click('#save-session')]);
    assert.match(download.suggestedFilename(), /^pelimora-\d{4}-\d\d-\d\d-\d{4}\.txt$/);
    const recording = join(folder, 'page.txt');
    writeFileSync(recording, readFileSync(await download.path()));
    assert.match(readFileSync(recording).toString(), /^pelimora-record 2 .* front-end=page /);
    const log = join(folder, 'replay.leds');
    execFileSync(binary, ['--leds', 'board', '--replay-speed', 'max', '--replay', recording,
                          '--led-log', log], { stdio: ['ignore', 'ignore', 'inherit'] });
    assert.deepEqual(logBytes(readFileSync(log).toString()), logBytes(pageLog));
    assert.equal(pageLog.split('\n').length, 4, pageLog);
  });

  test('a terminal session replays in the page, its controls as buttons', async () => {
    await page.goto(site.url);
    await waitForScreen(page, "Donnez l'adresse du port parallèle");
    await page.setInputFiles('#open-session', `${fixture}.txt`);
    await page.locator('#replay').waitFor({ state: 'visible' });
    // Twice as fast, seven times over: as fast as it goes.
    for (let i = 0; i < 7; ++i) await page.click('#replay-faster');
    await page.waitForFunction(
      () => document.getElementById('session-status').textContent === 'Fin de la séance enregistrée');
    // The last screen may be drawn just after the end is told.
    await waitForScreen(page, /Choix : \? 12\*Rupture\*/);
    const { text } = await savedLedLog(page);
    assert.equal(text, readFileSync(`${fixture}.leds`).toString());
  });

  test('a file that is not a recording is refused with its line and reason', async () => {
    await page.goto(site.url);
    await waitForScreen(page, "Donnez l'adresse du port parallèle");
    await page.setInputFiles('#open-session', { name: 'notes.txt', mimeType: 'text/plain',
                                                buffer: Buffer.from('888\n1\n') });
    await page.waitForFunction(() => /notes\.txt:1:/.test(
      document.getElementById('session-status').textContent));
    assert.equal(await page.locator('#session-status').textContent(),
                 'notes.txt:1: pas un enregistrement de pelimora');
  });
});
