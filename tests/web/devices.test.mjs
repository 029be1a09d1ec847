// The page on the devices a school has: phones and tablets (touch, their virtual keyboards and
// input methods), every screen size, no network, screen readers.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';
import { launch, serve, startChaser, toMenu, typeLine, waitForLeds, waitForScreen } from './harness.mjs';

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const key = (page, name) => page.getByRole('button', { name, exact: true });

describe('a phone: the on-screen keyboard and text from input events', () => {
  let server, browser, page;
  before(async () => {
    server = await serve();
    browser = await launch(phone);
    page = browser.page;
    await page.goto(server.url);
    await waitForScreen(page, "Donnez l'adresse du port parallèle");
  });
  after(async () => {
    await browser.close();
    server.close();
  });

  test('the on-screen keyboard types the address, and text inserted goes into the line editor', async () => {
    assert.ok(await page.locator('#keyboard').isVisible(), 'shown on a touch device');
    for (const name of ['8', '8', '8', 'Entrée']) await key(page, name).tap();
    await waitForScreen(page, 'Choix');
    // A tap on the console gives the focus to its text area, which brings up the device's keyboard.
    await page.locator('#screen').tap();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
    await page.keyboard.insertText('2');
    await page.keyboard.insertText('\n');
    await waitForScreen(page, 'Entrez un nombre entier compris entre 0 et 255');
    // Text as a virtual keyboard sends it, a slip taken back with the on-screen Backspace.
    await page.keyboard.insertText('1');
    await page.keyboard.insertText('9x');
    await key(page, 'Retour arrière').tap();
    await key(page, 'Retour arrière').tap();
    await page.keyboard.insertText('3');
    await key(page, 'Entrée').tap();
    await waitForLeds(page, 13);
  });

  test('keyCode 229, an input method composing, and a keydown with its text: each character once', async () => {
    await key(page, 'Espace').tap();
    const cdp = await page.context().newCDPSession(page);
    // Android: keydown 229 "Unidentified", then the text.
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Unidentified', windowsVirtualKeyCode: 229 });
    await cdp.send('Input.insertText', { text: '2' });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Unidentified', windowsVirtualKeyCode: 229 });
    // An input method: the character while it composes, then the same text committed.
    await cdp.send('Input.imeSetComposition', { text: '0', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.insertText', { text: '0' });
    // A device that sends the key and then its text as input too.
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', code: 'Digit1', key: '1', text: '1', windowsVirtualKeyCode: 49 });
    await cdp.send('Input.insertText', { text: '1' });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'Digit1', key: '1', windowsVirtualKeyCode: 49 });
    await key(page, 'Entrée').tap();
    await waitForLeds(page, 201);
    // 300 ends the activity once a key is pressed.
    await key(page, 'Espace').tap();
    await page.keyboard.insertText('300\n');
    await waitForLeds(page, 300 - 256);
    await key(page, 'Espace').tap();
  });

  test('Maj goes down and up as a Shift key: alone it ends a wait, with a letter it types the capital', async () => {
    await waitForScreen(page, 'Choix');
    await key(page, '5').tap();
    await key(page, 'Entrée').tap();
    await waitForScreen(page, 'Entrez un caractère S.V.P. sans valider');
    await key(page, 'Maj').tap();
    assert.equal(await key(page, 'Maj').getAttribute('aria-pressed'), 'true');
    await key(page, 'Q').tap();
    await waitForLeds(page, 'Q'.charCodeAt(0));
    assert.equal(await key(page, 'Maj').getAttribute('aria-pressed'), 'false');
    await key(page, 'Q').tap();
    await waitForLeds(page, 'q'.charCodeAt(0));
    await key(page, 'Flèche gauche').tap();
    await waitForLeds(page, 0);
  });
});

describe('the picture fits every screen, whole and without scrolling', () => {
  let server;
  before(async () => { server = await serve(); });
  after(() => server.close());

  const sizes = [
    ['phone landscape', { ...phone, viewport: { width: 844, height: 390 } }],
    ['phone portrait', phone],
    ['tablet landscape', { viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
    ['tablet portrait', { viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
    ['laptop', { viewport: { width: 1366, height: 768 } }],
    ['projector', { viewport: { width: 1920, height: 1080 } }],
    ['old projector', { viewport: { width: 1024, height: 768 } }],
  ];
  // The picture (the console and its board) whole in the window, no scrolling, and at least 90 %
  // of its room in one dimension.
  async function assertFits(page) {
    const fit = await page.evaluate(() => {
      const picture = document.getElementById('machine').getBoundingClientRect();
      const main = document.querySelector('main');
      const style = getComputedStyle(main);
      return {
        picture: { left: picture.left, top: picture.top, right: picture.right, bottom: picture.bottom },
        width: innerWidth, height: innerHeight,
        scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
        roomWidth: innerWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
        roomHeight: innerHeight - (main.getBoundingClientRect().height - picture.height),
      };
    });
    const { picture } = fit;
    assert.ok(picture.left >= 0 && picture.top >= 0 && picture.right <= fit.width && picture.bottom <= fit.height,
      `the picture at ${JSON.stringify(picture)} in ${fit.width}x${fit.height}`);
    assert.ok(fit.scrollWidth <= fit.width && fit.scrollHeight <= fit.height,
      `the page is ${fit.scrollWidth}x${fit.scrollHeight} in ${fit.width}x${fit.height}`);
    const filled = Math.max((picture.right - picture.left) / fit.roomWidth, (picture.bottom - picture.top) / fit.roomHeight);
    assert.ok(filled >= 0.9, `the picture fills ${(filled * 100).toFixed(1)} % of its room in ${fit.width}x${fit.height}`);
  }

  for (const [name, device] of sizes) {
    test(`${name}, ${device.viewport.width}x${device.viewport.height}, and turned`, async () => {
      const browser = await launch(device);
      try {
        await browser.page.goto(server.url);
        await waitForScreen(browser.page, "Donnez l'adresse du port parallèle");
        await assertFits(browser.page);
        const { width, height } = device.viewport;
        await browser.page.setViewportSize({ width: height, height: width });
        await browser.page.waitForFunction(([w]) => innerWidth === w, [height]);
        await browser.page.evaluate(() => new Promise(requestAnimationFrame));
        await assertFits(browser.page);
      } finally {
        await browser.close();
      }
    });
  }
});

describe('offline', () => {
  test('after a first visit, a reload with no network starts the program', async () => {
    const server = await serve({ isolation: false });
    const browser = await launch();
    try {
      await browser.page.goto(server.url);
      await waitForScreen(browser.page, "Donnez l'adresse du port parallèle");
      const caches = await browser.page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        return caches.keys();
      });
      assert.equal(caches.length, 1);
      assert.match(caches[0], /^pelimora-[0-9a-f]{16}$/);
      await browser.context.setOffline(true);
      await toMenu(browser.page, server.url);
      await typeLine(browser.page, '1');
      await waitForLeds(browser.page, 255);
    } finally {
      await browser.close();
      server.close();
    }
  });
});

describe('accessibility', () => {
  let server, browser, page;
  before(async () => {
    server = await serve();
    browser = await launch();
    page = browser.page;
  });
  after(async () => {
    await browser.close();
    server.close();
  });

  const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
  async function seriousViolations() {
    await page.addScriptTag({ path: axePath });
    const { violations } = await page.evaluate(() => window.axe.run());
    return violations.filter((v) => ['serious', 'critical'].includes(v.impact))
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }

  test('axe finds nothing serious at the start-up question, at the menu and after the end', async () => {
    await page.goto(server.url);
    await waitForScreen(page, "Donnez l'adresse du port parallèle");
    await page.click('#show-keyboard');
    assert.deepEqual(await seriousViolations(), []);
    await typeLine(page, '888');
    await waitForScreen(page, 'Choix');
    assert.deepEqual(await seriousViolations(), []);
    await typeLine(page, '7');
    await page.locator('#start-again').waitFor({ state: 'visible' });
    assert.deepEqual(await seriousViolations(), []);
  });

  test('F6 leaves the console, and Tab then reaches every control', async () => {
    await page.goto(server.url);
    await waitForScreen(page, "Donnez l'adresse du port parallèle");
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
    await page.keyboard.press('F6');
    const reached = [await page.evaluate(() => document.activeElement.id)];
    const controls = ['show-keyboard', 'full-screen', 'view-console', 'view-both', 'view-board', 'board-value', 'save-log',
                      'say-leds', 'save-session', 'open-session', 'led-connect', 'led-install'];
    for (let i = 1; i < controls.length; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.id));
    }
    assert.deepEqual(reached, controls);
    // A control used from the keyboard keeps the focus.
    for (let i = 1; i < controls.length; ++i) await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    assert.ok(await page.locator('#keyboard').isVisible());
    assert.equal(await page.evaluate(() => document.activeElement.id), 'show-keyboard');
  });

  test('the LEDs are announced at most once a second, ending on the latest state', async () => {
    await startChaser(page, server.url);
    await page.click('#say-leds');
    await page.evaluate(() => {
      window.announcements = [];
      new MutationObserver(() => window.announcements.push({
        at: performance.now(), text: document.getElementById('led-text').textContent,
      })).observe(document.getElementById('led-text'), { childList: true, characterData: true, subtree: true });
    });
    await page.waitForTimeout(3500);
    await page.keyboard.press('Space');
    await waitForScreen(page, 'Choix');
    await page.waitForTimeout(1100);
    const announcements = await page.evaluate(() => window.announcements);
    for (let i = 1; i < announcements.length; ++i) {
      const apart = announcements[i].at - announcements[i - 1].at;
      assert.ok(apart >= 990, `${apart} ms apart`);
    }
    assert.ok(announcements.length >= 3, `${announcements.length} announcements`);
    assert.equal(announcements.at(-1).text, 'Aucune LED allumée');
  });
});
