// The page's figures with a real LED module: key to the simulated board's pins (optiboot and our
// firmware in simavr, paced to real time, behind the stand-in for navigator.serial), and the LED
// values a second that the board shows at the chaser at delay 0.
//   PELIMORA_SERIAL_BRIDGE=... PELIMORA_LED_FIRMWARE_HEX=... node serial_bench.mjs
import { launch, serve, toMenu, typeLine, waitForScreen } from './harness.mjs';
import { SimulatedDevice, installSerial, matchingPicker } from './serial_board.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figure = (name, value, goal) => console.log(`${name.padEnd(52)} ${value.padEnd(22)} (goal: ${goal})`);

const server = await serve();
const devices = [new SimulatedDevice()];
const browser = await launch();
const { page } = browser;
await installSerial(browser.context, devices, matchingPicker(devices));
await toMenu(page, server.url);
await page.click('#led-connect');
await page.waitForFunction(() => /^LED branchées/.test(document.getElementById('led-serial-status').textContent),
  null, { timeout: 15000 });

// The chaser at delay 0: the values the board showed in two seconds.
await typeLine(page, '4');
await waitForScreen(page, 'Entrez une valeur de temporisation');
await typeLine(page, '0');
await waitForScreen(page, 'Appuyez sur une touche pour terminer');
await page.waitForTimeout(1000);
const before = devices[0].pinChanges;
await page.waitForTimeout(2000);
const changes = devices[0].pinChanges - before;
figure('chaser at delay 0: values a second on the board', `${(changes / 2).toFixed(0)}`, 'one a frame: about 60');
await page.keyboard.press('Space');
await waitForScreen(page, 'Choix');

// Enter ends a number of the binary numeration; the time until the pins show it.
await typeLine(page, '2');
await waitForScreen(page, 'Entrez un nombre entier compris entre 0 et 255');
const latencies = [];
for (let i = 1; i <= 20; ++i) {
  const value = i % 2 ? 0x55 : 0xAA;
  await page.keyboard.type(String(value));
  const pressed = performance.now();
  await page.keyboard.press('Enter');
  await devices[0].waitForPins(value);
  latencies.push(performance.now() - pressed);
  await page.keyboard.press('Space');
}
figure('key to the board\'s LEDs, median', `${median(latencies).toFixed(1)} ms`, 'a frame: < 17 ms');
figure('key to the board\'s LEDs, worst', `${Math.max(...latencies).toFixed(1)} ms`, 'a frame or two');

await browser.close();
server.close();
devices[0].stop();
