// Browser tests of the page for any screen and any user: the first step
// first, a phone's width worked by touch, axe-core and Lighthouse on every
// state the page reaches, and the page served over HTTP working offline.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {rmSync} from 'node:fs';
import {basename, dirname} from 'node:path';
import {chooseFile, fresh, launch, listText, openPage, press, serve, setField, textOf} from './browser.mjs';
import {assembledImage, cli, mixedImage} from './fixtures.mjs';

const require = createRequire(import.meta.url);
const axeSource = require.resolve('axe-core/axe.min.js');

let browser;
let folder;
let mixed;
let forms;

before(async () => {
  browser = await launch();
  folder = fresh('corvalis-web-reach-');
  mixed = mixedImage(folder);
  forms = assembledImage(folder);
});
after(async () => {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
});

const narrow = {width: 320, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2};
const phone = {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2};

async function chosen(page, file) {
  await chooseFile(page, file);
  await page.waitForFunction((name) => document.getElementById('Label2').textContent === name, {},
                             basename(file));
}

// axe-core's violations on the page as it is, as "rule: element" lines.
async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) {
    await page.addScriptTag({path: axeSource});
  }
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations);
  return violations.flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}): ${n.target.join(' ')}`));
}

// The page's controls on screen: each must lie within the viewport's
// width, or within a box on screen that scrolls sideways (the table).
const controlsOutside = (page) => page.evaluate(() => {
  const width = document.documentElement.clientWidth;
  const outside = (el) => {
    const box = el.getBoundingClientRect();
    return box.left < 0 || box.right > width + 0.5;
  };
  const scroller = (el) => {
    for (let up = el.parentElement; up; up = up.parentElement) {
      if (['auto', 'scroll'].includes(getComputedStyle(up).overflowX) && up.scrollWidth > up.clientWidth) {
        return up;
      }
    }
    return null;
  };
  return [...document.querySelectorAll('button, input:not([type=file]), textarea, a, progress')]
    .filter((el) => el.getClientRects().length > 0 && !el.closest('dialog'))
    .filter((el) => outside(el) && (!scroller(el) || outside(scroller(el))))
    .map((el) => el.id || el.textContent.trim());
});

async function tap(page, selector) {
  const element = await page.$(selector);
  await element.scrollIntoView();
  const box = await element.boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

describe('the first step first', () => {
  test('"Выберите файл" is the first thing in view and in the Tab order; refs is a link away',
       async () => {
    for (const viewport of [{width: 1000, height: 700}, narrow]) {
      const page = await openPage(browser);
      await page.setViewport(viewport);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'Button2', viewport.width);
      const inView = (selector) => page.$eval(selector, (el) => {
        const box = el.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= innerHeight;
      });
      assert.ok(await inView('#Button2'), `Выберите файл in view at ${viewport.width}`);
      assert.ok(await inView('#sections a[href="#refs"]'), `the refs link in view at ${viewport.width}`);
      await page.click('#sections a[href="#refs"]');
      await page.waitForFunction(() => {
        const box = document.getElementById('refs-title').getBoundingClientRect();
        return box.top >= 0 && box.bottom <= innerHeight;
      });
      await page.close();
    }
  });

  test('every search button has a tooltip and a Russian description of what it finds', async () => {
    const page = await openPage(browser);
    const buttons = await page.$$('button[data-search]');
    assert.equal(buttons.length, 7);
    const seen = new Set();
    for (const button of buttons) {
      const title = await button.evaluate((b) => b.title);
      const node = await page.accessibility.snapshot({root: button});
      assert.match(title, /[а-яё]{4,}/i);
      assert.equal(node.description, title, node.name);
      seen.add(title);
    }
    assert.equal(seen.size, 7, 'each says what it alone finds');
    await page.close();
  });
});

describe('a phone', () => {
  test('at 320 px nothing scrolls sideways, every control is on screen, and touch works',
       async () => {
    const page = await openPage(browser);
    await page.setViewport(narrow);
    await chosen(page, mixed);
    const width = () => page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
    const [scroll, inner] = await width();
    assert.ok(scroll <= inner, `page ${scroll} px wide in ${inner}`);
    assert.deepEqual(await controlsOutside(page), []);

    await tap(page, '#Edit1');
    await page.keyboard.type('2000');
    await tap(page, '#Button7');
    await page.waitForFunction(() => document.body.dataset.busy === 'false');
    await tap(page, '#message-ok');
    const expected = cli('up16', basename(mixed), '2000', {cwd: dirname(mixed)}).list;
    assert.equal(await textOf(page, 'list-count'), `Строк: ${expected.split('\n').length - 1}`);
    // A tap selects a line; Копировать then copies it.
    await tap(page, '#list .list-row[data-line="3"]');
    const copied = page.evaluate(() => new Promise((resolve) => {
      document.addEventListener('copy', (e) => resolve(e.clipboardData.getData('text/plain')),
                                {once: true});
    }));
    await tap(page, '#copy');
    assert.equal(await copied, expected.split('\n')[3]);

    // The references: run by touch, the table scrolls within itself.
    await chosen(page, forms.path);
    await page.$eval('#refs-targets', (el, text) => { el.value = text; }, `0-${forms.symbols.word2}`);
    await tap(page, '#refs-run');
    await page.waitForFunction(() => document.body.dataset.busy === 'false');
    await tap(page, '#message-ok');
    assert.deepEqual(await controlsOutside(page), []);
    const [after, innerAfter] = await width();
    assert.ok(after <= innerAfter, `page ${after} px wide with the table`);
    const table = await page.$eval('#refs-table', (el) => [el.scrollHeight, el.clientHeight]);
    assert.ok(table[0] > table[1], 'the table scrolls within itself');
    await page.close();
  });
});

describe('axe-core and Lighthouse', () => {
  test('axe finds nothing at the start, with results, a message, the table, a plan, and narrow', async () => {
    const page = await openPage(browser);
    const states = {};
    states.start = await axeViolations(page);
    await chosen(page, mixed);
    await setField(page, 'Edit1', '2000');
    await page.click('#Button7');
    await page.waitForFunction(() => document.getElementById('message').open);
    states.message = await axeViolations(page);
    await page.click('#message-ok');
    await page.click('#list .list-row[data-line="2"]');
    states.results = await axeViolations(page);
    await chosen(page, forms.path);
    await page.$eval('#refs-targets', (el, text) => { el.value = text; }, `0-${forms.symbols.word2}`);
    await press(page, 'refs-run');
    await page.focus('#refs-table');
    await page.keyboard.press('ArrowDown');
    states.table = await axeViolations(page);
    await setField(page, 'repoint-block', '0-F');
    await setField(page, 'repoint-dest', '10000');
    await page.click('input[name="repoint-unsure"][value="skip"]');
    await press(page, 'repoint-run');
    states.plan = await axeViolations(page);
    await page.setViewport(phone);
    states.narrow = await axeViolations(page);
    await page.setViewport(narrow);
    states.narrowest = await axeViolations(page);
    for (const [state, found] of Object.entries(states)) assert.deepEqual(found, [], state);
    await page.close();
  });

  test('Lighthouse: accessibility 100, best practices at least 95, over HTTP', async () => {
    const {default: lighthouse} = await import('lighthouse');
    const server = await serve();
    try {
      const port = Number(new URL(browser.wsEndpoint()).port);
      const run = await lighthouse(server.url, {
        port, output: 'json', logLevel: 'error', onlyCategories: ['accessibility', 'best-practices'],
        throttlingMethod: 'provided',
      });
      const {categories, audits} = run.lhr;
      const failed = Object.values(audits)
        .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative' &&
                       a.scoreDisplayMode !== 'manual')
        .map((a) => `${a.id}: ${a.title}`);
      assert.equal(categories.accessibility.score, 1, failed.join('\n'));
      assert.ok(categories['best-practices'].score >= 0.95,
                `best practices ${categories['best-practices'].score}\n${failed.join('\n')}`);
    } finally {
      server.close();
    }
  });
});

describe('installed and offline', () => {
  test('over HTTP the page has a manifest and, once seen, opens and searches with the server gone',
       async () => {
    const server = await serve();
    const page = await openPage(browser, server.url);
    try {
      const manifest = await page.evaluate(async () => {
        const link = document.querySelector('link[rel="manifest"]');
        return (await fetch(link.href)).json();
      });
      assert.equal(manifest.display, 'standalone');
      assert.ok(manifest.icons.some((icon) => icon.sizes === '256x256'));
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.reload();
      await page.waitForSelector('body[data-ready="true"]');
      assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
    } finally {
      server.close();
      server.disconnect();
    }
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]', {timeout: 30000});
    await chosen(page, mixed);
    await setField(page, 'Edit1', '2000');
    await press(page, 'Button1');
    assert.equal(await listText(page), cli('call', basename(mixed), '2000', {cwd: dirname(mixed)}).list);
    await page.close();
  });
});
