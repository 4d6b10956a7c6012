// Browser tests of what the page keeps and what it claims: the pointer list
// and the references table are separate, a cancelled run leaves both as
// they were, a save or an export writes what is shown and says so only
// then, and "Копировать" copies what it says it copied.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync, rmSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {
  chooseFile, download, fresh, launch, listText, openPage, press, setField, takeMessages, textOf,
} from './browser.mjs';
import {assembledImage, cli, cliRefs, mixedImage, tableRows} from './fixtures.mjs';

const kCancelled = 'Поиск отменён, прежние результаты сохранены';
const defaultKinds = 'abs32,absw,pc,branch,disp16,disp32';

let browser;
let folder;
let mixed;
let forms;

before(async () => {
  browser = await launch();
  folder = fresh('corvalis-web-state-');
  mixed = mixedImage(folder);
  forms = assembledImage(folder);
});
after(async () => {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
});

async function pageWith(file) {
  const page = await openPage(browser);
  await chooseFile(page, file);
  await page.waitForFunction((name) => document.getElementById('Label2').textContent === name, {},
                             basename(file));
  return page;
}

async function runRefs(page, targets) {
  await page.$eval('#refs-targets', (el, text) => { el.value = text; }, targets);
  await page.click('#refs-run');
  await page.waitForFunction(() => document.body.dataset.busy === 'false', {timeout: 120000});
  return takeMessages(page);
}

async function tableRowsShown(page) {
  const text = await listText(page, '#refs-table');
  return text === '' ? [] : text.split('\n').map((line) => line.split('\t'));
}

const refsCli = (targets, format) => cliRefs(basename(forms.path),
                                             ['--targets', '-', '--kinds', defaultKinds, '--format', format],
                                             {cwd: dirname(forms.path), input: targets});

// Starts the run behind `button` and cancels it before it can end; the
// page is then back with a fresh worker.
async function startAndCancel(page, button) {
  await page.evaluate((id) => {
    document.getElementById(id).click();
    document.getElementById('cancel').click();
  }, button);
  await page.waitForSelector('body[data-ready="true"]');
}

// What "Копировать" (or the button given) put on the clipboard.
async function copiedBy(page, button) {
  const copied = page.evaluate(() => new Promise((resolve) => {
    document.addEventListener('copy', (e) => resolve(e.clipboardData.getData('text/plain')),
                              {once: true});
  }));
  await page.click(`#${button}`);
  return copied;
}

describe('a cancelled run loses nothing', () => {
  test('cancelling refs keeps the pointer list, and Сохранить writes it', async () => {
    const page = await pageWith(mixed);
    await setField(page, 'Edit1', '2000');
    await press(page, 'Button7');
    const list = cli('up16', basename(mixed), '2000', {cwd: dirname(mixed)}).list;
    assert.equal(await listText(page), list);

    await page.$eval('#refs-targets', (el) => { el.value = '0-FFFFFFFF'; });
    await startAndCancel(page, 'refs-run');
    assert.equal(await textOf(page, 'status'), kCancelled);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'refs-run',
                 'the focus goes back to the button that started the run');
    assert.equal(await listText(page), list);
    const out = join(folder, 'up16.txt');
    cli('up16', mixed, '2000', {save: out});
    const file = await download(page, 'Button3', 'Point.txt');
    assert.ok(file.bytes.equals(readFileSync(out)), 'the list as saved before the cancel');
    assert.deepEqual(file.messages, ['Файл сохранён: Point.txt']);
    await page.close();
  });

  test('cancelling a search keeps the references table, its exports and its sorting', async () => {
    const page = await pageWith(forms.path);
    const targets = `0-${forms.symbols.word2}`;
    await runRefs(page, targets);
    const rows = tableRows(refsCli(targets, 'jsonl').out);
    assert.ok(rows.length > 10);
    assert.deepEqual(await tableRowsShown(page), rows);

    await setField(page, 'Edit1', '2000');
    await startAndCancel(page, 'Button6');
    assert.equal(await textOf(page, 'status'), kCancelled);
    assert.deepEqual(await tableRowsShown(page), rows);
    const file = await download(page, 'refs-jsonl', 'refs.jsonl');
    assert.equal(file.bytes.toString('utf8'), refsCli(targets, 'jsonl').out);
    assert.deepEqual(file.messages, ['Файл сохранён: refs.jsonl']);

    await page.click('#refs-head button[data-column="at"]');
    await page.waitForFunction(() => document.getElementById('refs-table').dataset.sort === 'at ascending');
    const byOffset = [...rows].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
    assert.deepEqual(await tableRowsShown(page), byOffset);
    await page.close();
  });

  test('a cancelled run of either kind leaves its own results as they were', async () => {
    const page = await pageWith(forms.path);
    const targets = forms.symbols.fwd;
    await runRefs(page, targets);
    const rows = await tableRowsShown(page);
    assert.ok(rows.length > 0);
    await page.$eval('#refs-targets', (el) => { el.value = '0-FFFFFFFF'; });
    await startAndCancel(page, 'refs-run');
    assert.deepEqual(await tableRowsShown(page), rows);
    assert.equal((await download(page, 'refs-csv', 'refs.csv')).bytes.toString('utf8'),
                 refsCli(targets, 'csv').out);

    await setField(page, 'Edit1', '0');
    await press(page, 'Button5');
    const list = await listText(page);
    await setField(page, 'Edit1', '2000');
    await startAndCancel(page, 'Button8');
    assert.equal(await textOf(page, 'status'), kCancelled);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'Button8');
    assert.equal(await listText(page), list);
    await page.close();
  });
});

describe('exports and saves say what they wrote', () => {
  test('a search that finds nothing exports what corvalis-find writes for it', async () => {
    const page = await pageWith(forms.path);
    const targets = 'FFFFF0';
    const expected = refsCli(targets, 'csv');
    assert.equal(expected.code, 1);
    await runRefs(page, targets);
    for (const format of ['csv', 'jsonl']) {
      const file = await download(page, `refs-${format}`, `refs.${format}`);
      assert.equal(file.bytes.toString('utf8'), refsCli(targets, format).out, format);
      assert.deepEqual(file.messages, [`Файл сохранён: refs.${format}`]);
    }
    await page.close();
  });
});

describe('Копировать', () => {
  test('copies the whole list with no selection, else the selected lines, and says how many',
       async () => {
    const page = await pageWith(mixed);
    await setField(page, 'Edit1', '2000');
    await press(page, 'Button7');
    const list = cli('up16', basename(mixed), '2000', {cwd: dirname(mixed)}).list;
    const lines = list.split('\n');
    assert.ok(lines.length > 6);
    assert.equal(await copiedBy(page, 'copy'), list);
    assert.equal(await textOf(page, 'status'), `Скопировано строк: ${lines.length}`);

    const row = (i) => `#list .list-row[data-line="${i}"]`;
    await page.click(row(2));
    await page.keyboard.down('Shift');
    await page.click(row(5));
    await page.keyboard.up('Shift');
    assert.equal(await page.evaluate(() => String(document.getSelection())), '',
                 'Shift+click paints no browser selection');
    assert.equal(await copiedBy(page, 'copy'), lines.slice(2, 6).join('\n'));
    assert.equal(await textOf(page, 'status'), 'Скопировано строк: 4');
    await page.close();
  });

  test('the references table copies its rows the same way', async () => {
    const page = await pageWith(forms.path);
    const targets = forms.symbols.fwd;
    await runRefs(page, targets);
    const rows = tableRows(refsCli(targets, 'jsonl').out);
    assert.equal(await copiedBy(page, 'refs-copy'), rows.map((r) => r.join('\t')).join('\n'));
    assert.equal(await textOf(page, 'status'), `Скопировано строк: ${rows.length}`);
    await page.close();
  });
});
