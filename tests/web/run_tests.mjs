// Browser tests of the web page: Debian's Chromium, headless, opens the
// built page (from disk, and from a static server), is given the images a
// user would choose or drop, and must show, say and save what corvalis-find
// does on the same inputs, byte for byte.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {mkdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {
  chooseFile, download, dropFiles, fieldText, fresh, launch, listText, openPage, press, serve, setField,
  takeMessages, textOf,
} from './browser.mjs';
import {cli, millionLinesImage, mixedImage, searches} from './fixtures.mjs';

let browser;
let folder;
let mixed;

before(async () => {
  browser = await launch();
  folder = fresh('corvalis-web-');
  mixed = mixedImage(folder);
});
after(async () => {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
});

async function pageWith(file, url) {
  const page = await openPage(browser, url);
  if (file) {
    await chooseFile(page, file);
    await page.waitForFunction(() => document.getElementById('Label2').textContent !==
                                     'Файл не выбран');
  }
  return page;
}

// Runs one search on the page with the given fields and checks list and
// messages against the command line run from the image's folder.
async function sameAsCli(page, file, search, address, depth = '40', reach = '18') {
  await setField(page, 'Edit1', address);
  await setField(page, 'Edit2', depth);
  await setField(page, 'Edit3', reach);
  const messages = await press(page, searches[search]);
  const expected = cli(search, basename(file), address, {depth, reach, cwd: dirname(file)});
  const where = `${search} ${address} depth ${depth} reach ${reach}`;
  assert.deepEqual(messages, expected.messages, where);
  // A refused run prints no list; the window's list then holds the header
  // alone, as the run reset it before the refusal.
  assert.equal(await listText(page), expected.code === 2 ? 'Указатели:' : expected.list, where);
  return expected;
}

// Presses Сохранить and returns the downloaded file's bytes.
const saved = (page) => download(page, 'Button3', 'Point.txt');

describe('the seven searches, page opened from disk', () => {
  test('every search on every kind of address shows the list and messages of corvalis-find',
       async () => {
    const page = await pageWith(mixed);
    assert.equal(await textOf(page, 'Label2'), 'mixed.bin');
    const found = new Set();
    for (const search of Object.keys(searches)) {
      for (const address of ['2000', '2001', '0', '3000', '3001', '80000000', '00000000ff']) {
        const {code} = await sameAsCli(page, mixed, search, address);
        if (code === 0) found.add(search);
      }
    }
    assert.deepEqual([...found].sort(), Object.keys(searches).sort(), 'every search finds some');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('depth and reach as typed, empty, clamped and negative', async () => {
    const page = await pageWith(mixed);
    const cases = [
      ['up16', '0', '18'], ['up32', '', '18'], ['down16', '99999', '18'],
      ['down32', '3', ''], ['down32', '40', 'FFFF'], ['down32', '40', '80000000'],
      ['up16', 'abc', '18'], ['down32', '40', 'xyz'],
    ];
    for (const [search, depth, reach] of cases) await sameAsCli(page, mixed, search, '2000', depth, reach);
    // The run writes back what it read, as into the window's fields.
    await sameAsCli(page, mixed, 'down16', '2000', '99999', '');
    assert.equal(await fieldText(page, 'Edit2'), '8192');  // the bound, 0x2000
    await sameAsCli(page, mixed, 'down32', '2000', '', '');
    assert.deepEqual([await fieldText(page, 'Edit2'), await fieldText(page, 'Edit3')], ['1', '1']);
    await page.close();
  });

  test('Сохранить downloads Point.txt with the bytes corvalis-find saves', async () => {
    const page = await pageWith(mixed);
    const before = await saved(page);  // the header alone, before any search
    assert.deepEqual([...before.bytes],
                     [0xD3, 0xEA, 0xE0, 0xE7, 0xE0, 0xF2, 0xE5, 0xEB, 0xE8, 0x3A, 0x0D, 0x0A]);
    assert.deepEqual(before.messages, ['Файл сохранён: Point.txt']);
    for (const search of ['up16', 'call']) {
      const out = join(folder, `${search}.txt`);
      await sameAsCli(page, mixed, search, '2000');
      cli(search, mixed, '2000', {save: out});
      assert.ok((await saved(page)).bytes.equals(readFileSync(out)), search);
    }
    await page.close();
  });

  test('a list of a million lines shows its last line and copies whole', async () => {
    const {path, address} = millionLinesImage(folder);
    const page = await pageWith(path);
    await setField(page, 'Edit1', address);
    assert.deepEqual(await press(page, 'Button6'), ['Найдено указателей: 1048577']);
    const expected = cli('disp32', path, address);
    assert.equal(await textOf(page, 'list-count'), 'Строк: 1048577');
    const bar = await page.$eval('#ProgressBar1', (p) => [p.value, p.max]);
    assert.ok(bar[0] > 0 && bar[0] <= bar[1], `the bar moved: ${bar}`);
    await page.focus('#list');
    await page.keyboard.press('End');
    const lastRow = await page.$eval('#list-active', (row) => row.textContent);
    assert.equal(lastRow, expected.list.slice(expected.list.lastIndexOf('\n') + 1));
    const copied = await listText(page);
    assert.equal(createHash('sha256').update(copied).digest('hex'),
                 createHash('sha256').update(expected.list).digest('hex'));
    await page.close();
  });
});

describe('choosing the image', () => {
  test('a dropped file is searched like a chosen one', async () => {
    const page = await pageWith(null);
    await dropFiles(page, [mixed]);
    await page.waitForFunction(() => document.getElementById('Label2').textContent === 'mixed.bin');
    await sameAsCli(page, mixed, 'call', '2000');
    await page.close();
  });

  test('bad images get the messages corvalis-find gives', async () => {
    const empty = join(folder, 'empty.bin');
    writeFileSync(empty, '');
    const sub = join(folder, 'a folder');
    mkdirSync(sub, {recursive: true});
    const page = await pageWith(null);
    // No file yet.
    assert.deepEqual(await press(page, 'Button5'), ['Файл не выбран!']);
    await chooseFile(page, empty);
    await page.waitForFunction(() => document.getElementById('Label2').textContent === 'empty.bin');
    for (const address of ['0', '1', '']) await sameAsCli(page, empty, 'disp16', address);
    await dropFiles(page, [sub]);
    await page.waitForFunction(() => document.getElementById('Label2').textContent === 'a folder');
    await sameAsCli(page, sub, 'disp16', '0');
    await page.close();
  });

  test('an image deleted after it was chosen is reported, and the next one works', async () => {
    const gone = join(folder, 'gone.bin');
    writeFileSync(gone, readFileSync(mixed));
    const page = await pageWith(gone);
    rmSync(gone);
    await setField(page, 'Edit1', '2000');
    const messages = await press(page, 'Button5');
    assert.equal(messages.length, 1);
    assert.match(messages[0], /^Не удалось (открыть|прочитать) файл «gone\.bin»/);
    await chooseFile(page, mixed);
    await page.waitForFunction(() => document.getElementById('Label2').textContent === 'mixed.bin');
    await sameAsCli(page, mixed, 'disp16', '2000');
    await page.close();
  });

  test('a long name is shortened as in the window', async () => {
    const page = await pageWith(null);
    const names = [['a-rather-long-image-name-v2.bin', 'a-r...age-name-v2.bin'],
                   ['exactly-24-characters.md', 'exactly-24-characters.md']];
    for (const [name, caption] of names) {
      writeFileSync(join(folder, name), 'x');
      await chooseFile(page, join(folder, name));
      await page.waitForFunction((c) => document.getElementById('Label2').textContent === c, {},
                                 caption);
    }
    await page.close();
  });
});

describe('the fields and the keyboard', () => {
  test('typing is filtered as in the window and Enter leads on to the call search', async () => {
    const page = await pageWith(mixed);
    const typed = [['Edit1', '0x1g2B', '012B'], ['Edit3', '1a-Z', '1a'], ['Edit2', '-5a1', '51']];
    for (const [id, keys, left] of typed) {
      await page.click(`#${id}`, {clickCount: 3});
      await page.keyboard.press('Backspace');
      await page.keyboard.type(keys);
      assert.equal(await fieldText(page, id), left, id);
    }
    await setField(page, 'Edit1', '2000');
    await page.focus('#Edit2');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'Button1');
    assert.equal(await fieldText(page, 'Edit2'), '51');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.body.dataset.busy === 'false');
    assert.deepEqual(await takeMessages(page), cli('call', mixed, '2000').messages);
    await page.close();
  });

  test('a running search can be cancelled and the next one runs', async () => {
    const {path, address} = millionLinesImage(folder);
    const page = await pageWith(path);
    await setField(page, 'Edit1', address);
    await page.evaluate(() => {
      document.getElementById('Button6').click();
      document.getElementById('cancel').click();
    });
    assert.equal(await textOf(page, 'status'), 'Поиск отменён, прежние результаты сохранены');
    assert.equal(await listText(page), 'Указатели:');
    await page.waitForSelector('body[data-ready="true"]');
    await sameAsCli(page, path, 'disp16', address);
    await page.close();
  });
});

describe('the page served over HTTP', () => {
  test('fetches its engine and gives the same list and file', async () => {
    const server = await serve();
    try {
      const page = await pageWith(mixed, server.url);
      await sameAsCli(page, mixed, 'down32', '2000');
      const out = join(folder, 'http.txt');
      cli('down32', mixed, '2000', {save: out});
      assert.ok((await saved(page)).bytes.equals(readFileSync(out)));
      await page.close();
    } finally {
      server.close();
    }
  });
});
