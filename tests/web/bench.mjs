// The page's performance figures in headless Chromium, for both builds of the program: load to
// the start-up question (also from the offline cache), key to the frame showing its echo, CPU at
// the menu and at a prompt (beside a blank page's), the chaser's LED writes a second; and the sizes.
//   node bench.mjs [NATIVE_LED_WRITES_PER_SECOND]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { launch, pageDir, plainHost, savedLedLog, serve, startChaser, toMenu, typeLine, waitForScreen } from './harness.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figure = (name, value, goal) => console.log(`${name.padEnd(52)} ${value.padEnd(22)} (goal: ${goal})`);

// Times the page itself takes: when the question first shows, and each echo's frame.
function recordTimes() {
  window.pelimoraTimes = { question: null, keys: [], echoes: [] };
  document.addEventListener('keydown', (event) => window.pelimoraTimes.keys.push(event.timeStamp), true);
  new MutationObserver(() => {
    const mirror = document.getElementById('screen-text');
    if (!mirror) return;  // the page is still loading
    const text = mirror.textContent;
    const times = window.pelimoraTimes;
    if (times.question === null && text.includes('Donnez')) times.question = performance.now();
    times.echoes.push({ at: performance.now(), text });
  }).observe(document, { subtree: true, characterData: true, childList: true });
}

// CPU seconds of Chromium's threads (this process's children and theirs), by process type,
// thread name and thread id.
function chromiumCpu() {
  const ticks = 100;
  const processes = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return { pid: Number(pid), ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]),
               cmdline: readFileSync(`/proc/${pid}/cmdline`, 'utf8') };
    } catch { return null; }
  }).filter(Boolean);
  const ours = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of processes) if (!ours.has(p.pid) && ours.has(p.ppid)) { ours.add(p.pid); grew = true; }
  }
  const threads = {};
  for (const p of processes.filter((q) => ours.has(q.pid) && q.pid !== process.pid)) {
    const type = (p.cmdline.match(/--type=([a-z-]+)/) || [null, 'browser'])[1];
    try {
      for (const tid of readdirSync(`/proc/${p.pid}/task`)) {
        const stat = readFileSync(`/proc/${p.pid}/task/${tid}/stat`, 'utf8');
        const name = `${type}:${stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))}:${tid}`;
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        threads[name] = (Number(fields[11]) + Number(fields[12])) / ticks;
      }
    } catch { /* gone meanwhile */ }
  }
  return threads;
}

// CPU seconds between two looks of the threads that pass the test and lived through both.
const spent = (before, after, test) => Object.keys(after)
  .filter((name) => name in before && test(name))
  .reduce((total, name) => total + after[name] - before[name], 0);

// The CPU that Chromium's threads take over twenty seconds, once the page has settled: the start's
// work done (the service worker's caching, the wasm's optimised compilation in the background).
const kSettleMs = 5000;
const kRestSeconds = 20;
async function restingCpu(page) {
  await page.waitForTimeout(kSettleMs);
  const before = chromiumCpu(), wallStart = performance.now();
  await page.waitForTimeout(kRestSeconds * 1000);
  return { before, after: chromiumCpu(), wall: (performance.now() - wallStart) / 1000 };
}
const share = ({ before, after, wall }, test) => `${(100 * spent(before, after, test) / wall).toFixed(2)} % of a core`;

// PELIMORA_BENCH_VIEW measures another view of the page (console, both, board).
const withView = (url) => (process.env.PELIMORA_BENCH_VIEW ? `${url}?vue=${process.env.PELIMORA_BENCH_VIEW}` : url);

// The figures of one build: the page served so that it runs in its worker or on the main thread.
async function measure(build, serving) {
  const server = await serve(serving);
  const url = withView(server.url);
  const browser = await launch();
  const { page } = browser;
  await page.addInitScript(recordTimes);
  const label = (name) => `${build}: ${name}`;

  // Load to the question, five times.
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    await page.goto(url);
    await waitForScreen(page, 'Donnez');
    loads.push(await page.evaluate(() => window.pelimoraTimes.question));
  }
  figure(label('load to the start-up question, median'), `${median(loads).toFixed(0)} ms`, '< 300 ms');
  figure(label('load to the start-up question, worst'), `${Math.max(...loads).toFixed(0)} ms`, '< 300 ms');

  // Key to the frame that shows its echo, on the start-up question's input line.
  const latencies = [];
  for (let i = 0; i < 30; ++i) {
    const before = await page.evaluate(() => window.pelimoraTimes.keys.length);
    const digit = String(i % 10);
    await page.keyboard.press(`Digit${digit}`);
    await page.waitForFunction((n) => {
      const times = window.pelimoraTimes;
      return times.keys.length > n && times.echoes.some((e) => e.at >= times.keys[n]);
    }, before, { polling: 'raf' });
    latencies.push(await page.evaluate((n) => {
      const times = window.pelimoraTimes;
      return times.echoes.find((e) => e.at >= times.keys[n]).at - times.keys[n];
    }, before));
    await page.keyboard.press('Backspace');
  }
  figure(label('key to the frame showing its echo, median'), `${median(latencies).toFixed(1)} ms`, '< 16 ms');
  figure(label('key to the frame showing its echo, worst'), `${Math.max(...latencies).toFixed(1)} ms`, 'a frame or two');

  // CPU at rest, where only the cursor blinks: at the menu, and at the numeration's prompt.
  await toMenu(page, url);
  const atRest = async (where) => {
    const threads = await restingCpu(page);
    figure(label(`CPU ${where}: the page and its worker`), share(threads, (name) => name.startsWith('renderer:')), '');
    figure(label(`CPU ${where}: all of Chromium`), share(threads, () => true), '<= 1 %');
  };
  await atRest('at the menu');
  await typeLine(page, '2');
  await waitForScreen(page, 'Entrez un nombre entier');
  await atRest('at a prompt');

  // The chaser at delay 0: the writes the program made (those the log keeps and those it
  // dropped) between two saves of the log, over the time between their last writes.
  await startChaser(page, url);
  await page.waitForTimeout(1000);
  const total = ({ writes }, dropped) => ({ count: writes.length + dropped, at: writes.at(-1)[0] });
  const dropped = async () => Number(((await page.locator('#log-status').textContent()).match(/ (\d+) plus anciennes/) || [0, 0])[1]);
  const first = total(await savedLedLog(page), await dropped());
  await page.waitForTimeout(2000);
  const second = total(await savedLedLog(page), await dropped());
  const perSecond = Math.round((second.count - first.count) / (second.at - first.at));
  const native = process.argv[2] ? ` (native ${process.argv[2]})` : '';
  figure(label('chaser at delay 0: LED writes a second'), `${perSecond}${native}`, 'half the native figure or more');
  await page.keyboard.press('Space');
  await waitForScreen(page, 'Choix');

  await browser.close();
  server.close();
}

// The same measure of a blank page with a canvas of the console's size, in the same run, to
// tell the page's part from the browser's own.
{
  const browser = await launch();
  await browser.page.setContent('<body style="margin: 0; background: #000">' +
                                '<canvas width="936" height="400" style="width: 1248px"></canvas>');
  figure('CPU of a blank page with a canvas: all of Chromium', share(await restingCpu(browser.page), () => true), '');
  await browser.close();
}

await measure('worker', {});
await measure('main thread', { isolation: false, host: plainHost });

// Load to the question from the offline cache, after a first visit.
{
  const server = await serve({ isolation: false });
  const browser = await launch();
  const { page } = browser;
  await page.addInitScript(recordTimes);
  await page.goto(withView(server.url));
  await waitForScreen(page, 'Donnez');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await browser.context.setOffline(true);
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    await page.reload();
    await waitForScreen(page, 'Donnez');
    loads.push(await page.evaluate(() => window.pelimoraTimes.question));
  }
  figure('offline, from the cache: load to the question, median', `${median(loads).toFixed(0)} ms`, '< 300 ms');
  await browser.close();
  server.close();
}

// Sizes, compressed as a server would send them; pelimora.html as it is on a disk.
const sizes = {};
for (const file of readdirSync(pageDir)) sizes[file] = gzipSync(readFileSync(`${pageDir}/${file}`), { level: 9 }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const sum = (files) => files.reduce((total, file) => total + sizes[file], 0);
figure('worker.wasm, main.wasm, gzip', `${kb(sizes['worker.wasm'])}, ${kb(sizes['main.wasm'])}`, '');
figure('scripts, gzip', kb(sum(Object.keys(sizes).filter((file) => file.endsWith('.js')))), '');
figure('the page with both builds, gzip', kb(sum(Object.keys(sizes).filter((file) => file !== 'pelimora.html'))), '<= 250 KB');
figure('pelimora.html', kb(statSync(`${pageDir}/pelimora.html`).size), '<= 400 KB');
