// Real LEDs from the page in headless Chromium: a stand-in for navigator.serial carries the
// page's bytes to a simulated Arduino Uno (optiboot and our firmware in simavr, through
// tests/serial/serial_bridge), whose LED pins the test reads.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { launch, pageDir, plainHost, serve, toMenu, typeLine, waitForScreen } from './harness.mjs';
import { existsSync } from 'node:fs';
import { SimulatedDevice, bridgePath, installSerial, matchingPicker, microbitBridgePath, microPythonHex,
         standardFirmataHex } from './serial_board.mjs';

const status = (page) => page.locator('#led-serial-status').textContent();
const waitForStatus = (page, pattern, timeout = 15000) => page.waitForFunction(
  (source) => new RegExp(source).test(document.getElementById('led-serial-status').textContent),
  pattern.source, { timeout });

describe('the page without Web Serial', () => {
  for (const { where, host = 'localhost', file, setUp, says } of [
    { where: 'a browser without navigator.serial', host: 'localhost',
      setUp: (context) => context.addInitScript(() => { delete Navigator.prototype.serial; }),
      says: /^Ce navigateur ne parle pas aux cartes USB \(Web Serial\) : ouvrez la page dans Chrome ou Edge/ },
    { where: 'a page over plain http', host: plainHost, setUp: () => {},
      says: /^Les LED réelles demandent la page en https \(ou sur localhost\)/ },
    { where: 'pelimora.html opened from disk', file: `file://${pageDir}/pelimora.html`, setUp: () => {},
      says: /^Les LED réelles ne marchent pas dans une page ouverte depuis le disque/ },
  ]) {
    test(`in ${where}, one French line says why and what works instead`, async () => {
      const server = await serve({ host });
      const browser = await launch();
      try {
        await setUp(browser.context);
        await browser.page.goto(file || server.url);
        await waitForStatus(browser.page, says);
        assert.match(await status(browser.page), /la carte à l'écran montre les LED\.$/);
        assert.ok(await browser.page.locator('#led-connect').isHidden());
        assert.ok(await browser.page.locator('#led-install').isHidden());
        // The program runs all the same.
        await waitForScreen(browser.page, "Donnez l'adresse du port parallèle");
      } finally {
        await browser.close();
        server.close();
      }
    });
  }
});

describe('a board over Web Serial', { skip: !bridgePath && 'PELIMORA_SERIAL_BRIDGE is not set' }, () => {
  let server, browser, page, devices;

  before(async () => { server = await serve(); });
  after(() => server.close());

  // A browser whose machine has these boards plugged in.
  async function start(...boards) {
    devices = boards;
    browser = await launch();
    page = browser.page;
    await installSerial(browser.context, devices, matchingPicker(devices));
  }

  afterEach(async () => {
    await browser?.close();
    for (const device of devices) device.stop();
  });

  // "Brancher les LED", until the page says the board is taken.
  async function connectBoard() {
    await page.click('#led-connect');
    await waitForStatus(page, /^LED branchées/);
  }

  async function numerationShows(value) {
    await typeLine(page, '2');
    await waitForScreen(page, 'Entrez un nombre entier compris entre 0 et 255');
    await typeLine(page, String(value));
  }

  for (const build of ['worker', 'main-thread']) {
    test(`"Brancher les LED" takes the board after its hello; entry 2 and 5 light 5 on its pins (${build} build)`, async () => {
      // A host without the isolation headers gets the main-thread build on a first visit.
      const host = build === 'worker' ? server : await serve({ isolation: false });
      try {
        await start(new SimulatedDevice());
        await toMenu(page, host.url);
        assert.equal(await page.evaluate(() => window.pelimoraPage.build), build);
        await connectBoard();
        assert.deepEqual(devices[0].opens, [115200]);
        await numerationShows(5);
        await devices[0].waitForPins(5);
      } finally {
        if (host !== server) host.close();
      }
    });
  }

  test('unplugged, a notice; plugged back, the board is taken again without a click', async () => {
    await start(new SimulatedDevice());
    await toMenu(page, server.url);
    await connectBoard();
    await numerationShows(6);
    await devices[0].waitForPins(6);
    await devices[0].unplug(page);
    await waitForStatus(page, /^La carte des LED est débranchée/);
    // The program goes on with the on-screen board.
    await page.keyboard.press('Space');
    await typeLine(page, '9');
    await page.waitForFunction(() => window.pelimoraPage.leds === 9);
    await devices[0].plug(page);
    await waitForStatus(page, /^LED branchées/);
    await devices[0].waitForPins(9);
  });

  test('a board that stops answering mid-run holds nothing up, and is used again once it answers', async () => {
    await start(new SimulatedDevice());
    await toMenu(page, server.url);
    await connectBoard();
    await numerationShows(6);
    await devices[0].waitForPins(6);
    devices[0].hang();
    await page.keyboard.press('Space');
    await typeLine(page, '7');
    await page.waitForFunction(() => window.pelimoraPage.leds === 7);
    await waitForStatus(page, /^La carte des LED ne répond plus/);
    await page.keyboard.press('Space');
    await typeLine(page, '8');
    await page.waitForFunction(() => window.pelimoraPage.leds === 8);
    devices[0].resume();
    await waitForStatus(page, /^LED branchées/);
    await devices[0].waitForPins(8);
  });

  test('a board allowed on an earlier visit is taken again at the next one, without asking', async () => {
    await start(new SimulatedDevice());
    await page.goto(server.url);
    await connectBoard();
    await page.reload();
    await waitForStatus(page, /^LED branchées/);
    assert.equal(devices[0].opens.length, 2);
  });

  test('a port that another program holds: a French message, and the page goes on', async () => {
    await start(new SimulatedDevice());
    devices[0].busy = true;
    await toMenu(page, server.url);
    await page.click('#led-connect');
    await waitForStatus(page, /^Le port de la carte est pris par un autre onglet ou un autre programme/);
    assert.ok(await page.locator('#led-connect').isEnabled());
    await numerationShows(3);
    await page.waitForFunction(() => window.pelimoraPage.leds === 3);
  });

  test('a board without our firmware is told to get it, and is not used', async () => {
    await start(new SimulatedDevice({ erased: true }));
    await page.goto(server.url);
    await page.click('#led-connect');
    await waitForStatus(page, /^La carte ne répond ni comme une carte des LED de pelimora ni comme une carte StandardFirmata/);
  });

  test('an erased board gets the firmware from its button, the bar moving to the end, then shows the LEDs', async () => {
    await start(new SimulatedDevice({ erased: true }));
    await toMenu(page, server.url);
    // The bar's values as the page sets them.
    await page.evaluate(() => {
      window.barValues = [];
      const bar = document.getElementById('led-install-progress');
      const set = Object.getOwnPropertyDescriptor(HTMLProgressElement.prototype, 'value').set;
      Object.defineProperty(bar, 'value', {
        get: () => window.barValues.at(-1) ?? 0,
        set: (value) => { window.barValues.push(value); set.call(bar, value); },
      });
    });
    await page.click('#led-install');
    await waitForStatus(page, /^LED branchées/, 60000);
    const values = await page.evaluate(() => window.barValues);
    assert.equal(values.at(-1), 1);
    assert.ok(values.length > 10, `${values.length} steps of the bar`);
    assert.deepEqual([...values].sort((a, b) => a - b), values, 'the bar only moves on');
    await numerationShows(5);
    await devices[0].waitForPins(5);
  });

  test('a device whose boot loader never answers: a French message, nothing written, the page goes on', async () => {
    // A CH340 with no board behind it.
    await start(new SimulatedDevice({ silent: true, info: { usbVendorId: 0x1a86, usbProductId: 0x7523 } }));
    await toMenu(page, server.url);
    await page.click('#led-install');
    await waitForStatus(page, /^La carte ne répond pas à son chargeur de démarrage : .* Rien n'a été écrit sur la carte\.$/, 30000);
    // Both boot loaders' speeds were tried.
    assert.deepEqual(devices[0].opens, [115200, 57600]);
    assert.ok(await page.locator('#led-install').isEnabled());
    await numerationShows(4);
    await page.waitForFunction(() => window.pelimoraPage.leds === 4);
  });

  test('a StandardFirmata board is taken by the same button at its speed, lights its pins, and is taken again once plugged back',
    { skip: !(standardFirmataHex && existsSync(standardFirmataHex)) &&
      `StandardFirmata is missing (${standardFirmataHex || 'PELIMORA_STANDARD_FIRMATA_HEX is not set'})` },
    async () => {
      await start(new SimulatedDevice({ firmata: true }));
      await toMenu(page, server.url);
      await page.click('#led-connect');
      await waitForStatus(page, /^LED branchées : la carte StandardFirmata 2\.4 montre les LED sur ses broches D2 à D9\.$/, 20000);
      // Our firmware's speed first, then the port opened again at Firmata's.
      assert.deepEqual(devices[0].opens, [115200, 57600]);
      await numerationShows(5);
      await devices[0].waitForPins(5);
      await devices[0].unplug(page);
      await waitForStatus(page, /^La carte des LED est débranchée/);
      await page.keyboard.press('Space');
      await typeLine(page, '9');
      await devices[0].plug(page);
      await waitForStatus(page, /^LED branchées : la carte StandardFirmata 2\.4/, 20000);
      await devices[0].waitForPins(9);
    });

  // The byte on a micro:bit's display: bits 7 to 4 on the second row, 3 to 0 on the fourth, bit 7
  // on the left (bit 5y+x of the mask for the pixel (x, y)).
  const microbitPixels = (value) => {
    let mask = 0;
    for (let x = 0; x < 4; ++x) {
      if ((value >> (7 - x)) & 1) mask |= 1 << (5 + x);
      if ((value >> (3 - x)) & 1) mask |= 1 << (15 + x);
    }
    return mask;
  };
  const noMicrobit = !(microbitBridgePath && existsSync(microbitBridgePath) && existsSync(microPythonHex)) &&
    'the micro:bit in QEMU is missing (PELIMORA_MICROBIT_BRIDGE, firmware-microbit-micropython)';

  test('a micro:bit with MicroPython is taken by the same button and shows the byte on its display; unplugged and plugged back, it is taken again',
    { skip: noMicrobit }, async () => {
      await start(new SimulatedDevice({ microbit: 'micropython' }));
      await toMenu(page, server.url);
      await page.click('#led-connect');
      await waitForStatus(page, /^LED branchées : le micro:bit montre les LED sur son afficheur \(MicroPython\)/, 20000);
      await numerationShows(165);
      await devices[0].waitForPixels(microbitPixels(165));
      await devices[0].unplug(page);
      await waitForStatus(page, /^La carte des LED est débranchée/);
      await page.keyboard.press('Space');
      await typeLine(page, '9');
      await devices[0].plug(page);
      await waitForStatus(page, /^LED branchées : le micro:bit/, 30000);
      await devices[0].waitForPixels(microbitPixels(9));
    });

  test('a micro:bit without MicroPython: a French line says how to put it there, and the page goes on',
    { skip: noMicrobit }, async () => {
      await start(new SimulatedDevice({ microbit: 'silent' }));
      await toMenu(page, server.url);
      await page.click('#led-connect');
      await waitForStatus(page, /^Ce micro:bit ne répond pas comme MicroPython : pour y mettre MicroPython, copiez un fichier \.hex de MicroPython sur son disque MICROBIT/, 20000);
      await numerationShows(5);
      await page.waitForFunction(() => window.pelimoraPage.leds === 5);
    });

  test('a board of another chip: its signature told, nothing written', async () => {
    await start(new SimulatedDevice({ signature: [0x1E, 0x95, 0x16] }));
    await page.goto(server.url);
    await page.click('#led-install');
    await waitForStatus(page, /^Cette carte n'est pas une Arduino Uno ou Nano \(ATmega328P\) : elle répond 1E 95 16 au lieu de 1E 95 0F\. Rien n'a été écrit sur la carte\.$/);
    assert.ok(!devices[0].commands.includes(0x64), 'no page programmed');
    assert.ok(devices[0].commands.includes(0x75), 'the signature was asked for');
  });
});
