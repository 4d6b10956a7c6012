// Speed of the web page against corvalis-find, printed as a Markdown table:
// each search at its worst case on a 64 MiB image, in headless Chromium (the
// page opened from disk) and as a native process, plus a run with a list of
// a million lines, and the reference search with three sizes of target set.
// While each page run works, a timer on the page's main thread and a key
// typed into a field show that the page keeps answering.
//   node bench/web_speed.mjs [--runs N]      (scripts/web.sh bench runs it)
import {spawnSync} from 'node:child_process';
import {randomBytes} from 'node:crypto';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const {launch, openPage, chooseFile, setField, takeMessages} = await import(
    new URL('../tests/web/browser.mjs', import.meta.url));
const {findPath} = await import(new URL('../tests/web/fixtures.mjs', import.meta.url));
require.resolve('puppeteer-core');  // a clear failure when the tests' packages are missing

const runsArg = process.argv.indexOf('--runs');
const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 5;
const MiB = 1 << 20;
const size = 64 * MiB;
const hex = (n) => n.toString(16).toUpperCase();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Address, depth and reach that make each search work hardest.
function worstCase(search) {
  if (search === 'disp32') return [hex(size - 4), '0', '0'];
  if (search === 'down16' || search === 'down32') return [hex(size / 2), String(size / 2), '7FFFFFFF'];
  return [hex(size), String(size), '7FFFFFFF'];
}

// `fields`: [address, depth, reach] for the seven searches, the arguments
// after the file for refs.
function nativeMs(search, image, fields) {
  const args = search === 'refs' ? ['refs', image, ...fields]
                                 : [search, image, fields[0], '--depth', fields[1], '--reach', fields[2]];
  const times = [];
  for (let i = 0; i <= runs; ++i) {
    const start = process.hrtime.bigint();
    const run = spawnSync(findPath, args, {stdio: ['ignore', 'ignore', 'ignore']});
    if (run.error) throw run.error;
    if (i > 0) times.push(Number(process.hrtime.bigint() - start) / 1e6);  // first run warms up
  }
  return median(times);
}

// One page run: the engine's time in the worker, the time from the click
// until the list shows, the longest stall of the page's main thread meanwhile,
// and how long a key typed during the run took to reach its field.
async function pageRun(page, id, fields) {
  if (typeof fields === 'function') {
    await fields(page);
  } else {
    const [address, depth, reach] = fields;
    await setField(page, 'Edit1', address);
    await setField(page, 'Edit2', depth);
    await setField(page, 'Edit3', reach);
  }
  await page.evaluate(() => {
    const probe = {last: performance.now(), worst: 0, key: null};
    probe.timer = setInterval(() => {
      const now = performance.now();
      probe.worst = Math.max(probe.worst, now - probe.last);
      probe.last = now;
    }, 5);
    window.addEventListener('keydown', (e) => { probe.key = performance.now() - e.timeStamp; },
                            {once: true, capture: true});
    window.benchProbe = probe;
  });
  const started = await page.evaluate((button) => {
    document.getElementById(button).click();
    return performance.now();
  }, id);
  await page.focus('#Edit3');
  await page.keyboard.press('End');
  await page.waitForFunction(() => document.body.dataset.busy === 'false', {timeout: 600000});
  const result = await page.evaluate((t0) => {
    clearInterval(window.benchProbe.timer);
    return {
      engine: Number(document.getElementById('status').dataset.runMs),
      shown: Number(document.getElementById('status').dataset.shownAt) - t0,
      stall: window.benchProbe.worst,
      key: window.benchProbe.key,
    };
  }, started);
  await takeMessages(page);
  return result;
}

async function pageMs(page, id, fields) {
  const all = [];
  for (let i = 0; i <= runs; ++i) all.push(await pageRun(page, id, fields));
  const measured = all.slice(1);
  return {
    engine: median(measured.map((r) => r.engine)),
    shown: median(measured.map((r) => r.shown)),
    stall: Math.max(...measured.map((r) => r.stall)),
    key: Math.max(...measured.map((r) => r.key ?? 0)),
  };
}

const folder = mkdtempSync(join(tmpdir(), 'corvalis-web-bench-'));
const browser = await launch();
try {
  const random = join(folder, 'random.bin');
  writeFileSync(random, randomBytes(size));
  // 2^20 longs that each hold their distance to 0x400000, then zeros.
  const long = join(folder, 'million.bin');
  const image = Buffer.alloc(size);
  for (let k = 0; k < 1 << 20; ++k) image.writeUInt32BE(0x400000 - 4 * k, 4 * k);
  writeFileSync(long, image);

  const buttons = {disp16: 'Button5', disp32: 'Button6', call: 'Button1', up16: 'Button7',
                   up32: 'Button8', down16: 'Button9', down32: 'Button10'};
  const rows = [];
  const page = await openPage(browser);
  // The worker reads a chosen file once and keeps it (see src/web/file_reads.js):
  // this is the one read a run of corvalis-find makes every time.
  const chosenAt = Date.now();
  await chooseFile(page, random);
  await page.waitForFunction(() => document.getElementById('Label2').textContent === 'random.bin',
                             {polling: 5});
  const chooseMs = Date.now() - chosenAt;
  for (const [search, id] of Object.entries(buttons)) {
    const fields = worstCase(search);
    rows.push([search + ', random', nativeMs(search, random, fields), await pageMs(page, id, fields)]);
  }
  await chooseFile(page, long);
  await page.waitForFunction(() => document.getElementById('Label2').textContent === 'million.bin');
  const fields = ['400000', '40', '18'];
  rows.push(['disp32, 1 048 577 lines', nativeMs('disp32', long, fields),
             await pageMs(page, 'Button6', fields)]);

  // The reference search, default kinds, on the random image: one target,
  // a 1 MiB range and 100 000 listed targets (a pasted list on the page, a
  // --targets file for corvalis-find).
  const listed = [];
  for (let k = 0; k < 100000; ++k) listed.push(hex((k * 613) % size & ~1));
  const listFile = join(folder, 'targets.txt');
  writeFileSync(listFile, listed.join('\n') + '\n');
  const refsCases = [
    ['one target', '1F3A0', ['1F3A0']],
    ['a 1 MiB range', '200000-2FFFFF', ['200000-2FFFFF']],
    ['100 000 listed targets', listed.join('\n'), ['--targets', listFile]],
  ];
  await chooseFile(page, random);
  await page.waitForFunction(() => document.getElementById('Label2').textContent === 'random.bin');
  // The list is pasted, as a user gives it, with a watch on the page's
  // main thread for long tasks meanwhile.
  // The text reaches the page first, so its transfer is not counted.
  const paste = async (p, t) => {
    await p.evaluate((text) => { window.benchPaste = text; }, t);
    await p.$eval('#refs-targets', pasteStashed);
  };
  const pasteStashed = (el) => {
    const pasted = window.benchPaste;
    if (!document.getElementById('refs-pasted').hidden) document.getElementById('refs-pasted-clear').click();
    el.value = '';
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    el.focus();
    el.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    if (!data.types.length || el.value === '') el.value = pasted;  // a browser that ignored it
  };
  await page.evaluate((text) => { window.benchPaste = text; }, refsCases[2][1]);
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
    }).observe({type: 'longtask'});
  });
  const pasteStarted = Date.now();
  await page.$eval('#refs-targets', pasteStashed);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  const pasteMs = Date.now() - pasteStarted;
  await new Promise((resolve) => setTimeout(resolve, 300));
  const pasteLongest = await page.evaluate(() => Math.max(0, ...window.longTasks));
  for (const [name, text, args] of refsCases) {
    const native = nativeMs('refs', random, args);
    const fill = (p) => paste(p, text);
    rows.push([`refs, ${name}`, native, await pageMs(page, 'refs-run', fill)]);
  }

  const f = (x) => x.toFixed(1);
  console.log(`Choosing the 64 MiB image on the page (read once into the worker): ${chooseMs} ms.\n`);
  console.log(`Pasting 100 000 targets into "Цели": ${pasteMs} ms until painted; the longest ` +
              `main-thread task meanwhile ${pasteLongest.toFixed(1)} ms.\n`);
  console.log(`Whole runs on a 64 MiB image, median of ${runs} (ms); the page opened from disk ` +
              'in headless Chromium.\n');
  console.log('| search | corvalis-find | page: engine in the worker | page: click to list shown | ' +
              'page ÷ native | longest main-thread stall | key typed meanwhile reached its field |');
  console.log('|---|---:|---:|---:|---:|---:|---:|');
  for (const [name, native, web] of rows) {
    console.log(`| ${name} | ${f(native)} | ${f(web.engine)} | ${f(web.shown)} | ` +
                `${(web.shown / native).toFixed(2)}× | ${f(web.stall)} | ${f(web.key)} |`);
  }
} finally {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
}
