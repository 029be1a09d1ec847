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

describe('every screen: the picture whole and large, the keyboard beside it, every control reachable', () => {
  let server;
  before(async () => { server = await serve(); });
  after(() => server.close());

  const touch = { isMobile: true, hasTouch: true };
  // share: the least share of the window's limiting dimension that the picture takes, without
  // and with the on-screen keyboard (on a desktop the controls stay in view, and the keyboard
  // in the page's flow takes from the picture); sideways: a phone held sideways, where the console takes
  // the height and the keyboard lies over its lower rows; menu: the controls behind "Menu".
  const devices = [
    { name: 'phone upright', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, ...touch, share: [0.9, 0.9], menu: true },
    { name: 'phone sideways', viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, ...touch, share: [0.9, 0.9], menu: true, sideways: true },
    { name: 'tablet upright', viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2, ...touch, share: [0.9, 0.9] },
    { name: 'tablet sideways', viewport: { width: 1180, height: 820 }, deviceScaleFactor: 2, ...touch, share: [0.9, 0.9] },
    { name: 'small tablet', viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, ...touch, share: [0.9, 0.85] },
    { name: 'laptop', viewport: { width: 1280, height: 800 }, share: [0.9, 0.7] },
    // A desktop's low window is laid out as a phone held sideways; made lower, it gives less room.
    { name: 'low window', viewport: { width: 1280, height: 480 }, share: [0.9, 0.9], menu: true, sideways: true },
    { name: 'wide laptop', viewport: { width: 1366, height: 768 }, share: [0.75, 0.5] },
    { name: 'projector', viewport: { width: 1920, height: 1080 }, share: [0.8, 0.55] },
    { name: 'old projector', viewport: { width: 1024, height: 768 }, share: [0.9, 0.8] },
  ];
  const controls = ['show-keyboard', 'full-screen', 'view-console', 'view-both', 'view-board', 'board-value', 'save-log',
                    'say-leds', 'save-session', 'open-session', 'led-connect', 'led-install'];

  // Where things are, in CSS pixels of the window.
  const layout = (page) => page.evaluate(() => {
    const box = (id) => {
      const element = document.getElementById(id);
      if (!element || element.hidden || element.getClientRects().length === 0) return null;
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    return {
      picture: box('screen'), keyboard: box('keyboard'), cursor: box('cursor'),
      width: innerWidth, height: innerHeight,
      scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
    };
  });
  const settle = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

  // No scrolling; the picture on the screen and taking at least least of its limiting dimension;
  // the keyboard whole; the cursor's row in view and not under the keyboard.
  async function assertFits(page, device, least, what) {
    const at = await layout(page);
    const where = `${what} in ${at.width}x${at.height}`;
    assert.ok(at.scrollWidth <= at.width && at.scrollHeight <= at.height, `the page is ${at.scrollWidth}x${at.scrollHeight}, ${where}`);
    const { picture } = at;
    const share = device.sideways ? (picture.bottom - picture.top) / at.height
      : Math.max((picture.right - picture.left) / at.width, (picture.bottom - picture.top) / at.height);
    assert.ok(share >= least, `the picture takes ${(share * 100).toFixed(1)} % of the ${device.sideways ? 'height' : 'limiting dimension'}, ${where}`);
    assert.ok(picture.left >= 0 && picture.right <= at.width && picture.bottom <= at.height + 0.5 &&
              (picture.top >= 0 || device.sideways), `the picture at ${JSON.stringify(picture)}, ${where}`);
    if (at.keyboard) {
      assert.ok(at.keyboard.left >= 0 && at.keyboard.right <= at.width && at.keyboard.top >= 0 && at.keyboard.bottom <= at.height + 0.5,
        `the keyboard at ${JSON.stringify(at.keyboard)}, ${where}`);
    }
    if (at.cursor) {
      assert.ok(at.cursor.top >= 0 && at.cursor.bottom <= Math.min(at.height, at.keyboard ? at.keyboard.top : Infinity),
        `the cursor at ${JSON.stringify(at.cursor)} under the keyboard at ${JSON.stringify(at.keyboard)}, ${where}`);
    }
  }

  const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

  for (const device of devices) {
    const { width, height } = device.viewport;
    test(`${device.name}, ${width}x${height}`, async () => {
      const browser = await launch(device);
      const { page } = browser;
      try {
        await page.goto(server.url);
        await waitForScreen(page, "Donnez l'adresse du port parallèle");
        const keyboardShown = async () => (await page.locator('#show-keyboard').getAttribute('aria-expanded')) === 'true';
        assert.equal(await keyboardShown(), Boolean(device.hasTouch), 'the on-screen keyboard at the start');
        // At the menu the cursor stands low enough for a keyboard over the picture to cover it.
        await typeLine(page, '888');
        await waitForScreen(page, 'Choix');
        for (const shown of [false, true]) {
          // One tap shows or hides the keyboard.
          if (await keyboardShown() !== shown) await page.click('#show-keyboard');
          await settle(page);
          await assertFits(page, device, device.share[Number(shown)], shown ? 'with the keyboard' : 'without the keyboard');
        }

        // Every control in view, uncovered, in the first screen, at once or behind "Menu".
        const menu = page.locator('#menu');
        assert.equal(await menu.isVisible(), Boolean(device.menu), 'the Menu button');
        if (device.menu) {
          assert.equal(await page.locator('#full-screen').isVisible(), false, 'the controls wait behind Menu');
          await menu.click();
          assert.equal(await menu.getAttribute('aria-expanded'), 'true');
        }
        for (const id of controls) {
          // The file's input is unseen: its label is what a user taps.
          const control = page.locator(id === 'open-session' ? `label:has(#${id})` : `#${id}`);
          const box = await control.boundingBox();
          assert.ok(box && box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height,
            `#${id} at ${JSON.stringify(box)}`);
          await control.click({ trial: true, timeout: 2000 });
        }
        await page.addScriptTag({ path: axePath });
        const { violations } = await page.evaluate(() => window.axe.run());
        assert.deepEqual(violations.filter((v) => ['serious', 'critical'].includes(v.impact))
          .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`), []);
        if (device.menu) {
          // From the keyboard: Escape closes the controls and leaves the focus on Menu; F6 from
          // the console reaches Menu, and Enter opens the controls again.
          await page.locator('#full-screen').focus();
          await page.keyboard.press('Escape');
          assert.equal(await menu.getAttribute('aria-expanded'), 'false');
          assert.equal(await page.evaluate(() => document.activeElement.id), 'menu');
          await page.locator('#typing').focus();
          await page.keyboard.press('F6');
          assert.equal(await page.evaluate(() => document.activeElement.id), 'menu');
          await page.keyboard.press('Enter');
          assert.ok(await page.locator('#full-screen').isVisible());
          // A tap on the console, to type, closes them too.
          const picture = await page.locator('#screen').boundingBox();
          const at = [picture.x + 10, Math.max(picture.y, 0) + 10];
          await (device.hasTouch ? page.touchscreen.tap(...at) : page.mouse.click(...at));
          assert.equal(await menu.getAttribute('aria-expanded'), 'false');
        }

        // A device's keyboard, opened by a tap on the console, takes half the screen (or the window
        // is made half as high): the cursor's row stays in view.
        await page.locator('#typing').focus();
        await page.setViewportSize({ width, height: Math.round(height / 2) });
        await page.waitForFunction((h) => innerHeight === h, Math.round(height / 2));
        await settle(page);
        const at = await layout(page);
        assert.ok(at.cursor && at.cursor.top >= 0 && at.cursor.bottom <= Math.min(at.height, at.keyboard ? at.keyboard.top : Infinity),
          `the cursor at ${JSON.stringify(at.cursor)}, the keyboard at ${JSON.stringify(at.keyboard)} in ${at.width}x${at.height}`);
        // Without a touch screen no device keyboard comes: a lower window is less room.
        if (!device.hasTouch) assert.ok(at.picture.bottom - at.picture.top <= at.height, `the picture at ${JSON.stringify(at.picture)} in ${at.width}x${at.height}`);

        // Turned, the picture takes the new shape.
        await page.setViewportSize({ width: height, height: width });
        await page.waitForFunction((w) => innerWidth === w, height);
        await settle(page);
        const turned = devices.find((other) => other.viewport.width === height && other.viewport.height === width);
        await assertFits(page, turned || { ...device, sideways: false }, turned ? turned.share[1] : 0.8, 'turned, with the keyboard');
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
