// Browser tests of the page's reference search: Debian's Chromium, headless,
// runs it on images assembled here and on generated ones, and its table,
// messages and exported files must be what corvalis-find refs gives on the
// same inputs, byte for byte.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {rmSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {
  chooseFile, download, fresh, launch, listText, openPage, setField, takeMessages, textOf,
} from './browser.mjs';
import {assembledImage, cliRefs, pointerTableImage, tableRows} from './fixtures.mjs';

const allKinds = ['abs32', 'abs24', 'absw', 'pc', 'branch', 'disp16', 'disp32'];
const defaultKinds = allKinds.filter((kind) => kind !== 'abs24');

let browser;
let folder;
let forms;  // {path, symbols}

before(async () => {
  browser = await launch();
  folder = fresh('corvalis-web-refs-');
  forms = assembledImage(folder);
});
after(async () => {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
});

async function pageWith(file) {
  const page = await openPage(browser);
  if (file) {
    await chooseFile(page, file);
    await page.waitForFunction((name) => document.getElementById('Label2').textContent === name,
                               {}, basename(file));
  }
  return page;
}

// Fills the reference search's fields, runs it and returns its messages.
async function runRefs(page, {targets, kinds = defaultKinds, base = '0', within = '', align = '2'}) {
  await page.$eval('#refs-targets', (el, text) => { el.value = text; }, targets);
  await page.$$eval('input[name="refs-kind"]', (boxes, checked) => {
    for (const box of boxes) box.checked = checked.includes(box.value);
  }, kinds);
  await setField(page, 'refs-base', base);
  await setField(page, 'refs-within', within);
  await page.click(`input[name="refs-align"][value="${align}"]`);
  await page.click('#refs-run');
  await page.waitForFunction(() => document.body.dataset.busy === 'false', {timeout: 120000});
  return takeMessages(page);
}

// The same settings as corvalis-find refs options, the targets read from
// standard input as a list.
function cliArgs({kinds = defaultKinds, base = '0', within = '', align = '2'}, extra = []) {
  const args = ['--targets', '-', '--kinds', kinds.join(','), '--base', base, '--align', align];
  if (within !== '') args.push('--within', within);
  return [...args, ...extra];
}

function cliFor(file, fields, extra) {
  return cliRefs(basename(file), cliArgs(fields, extra), {cwd: dirname(file), input: fields.targets});
}

async function shownRows(page) {
  const text = await listText(page, '#refs-table');
  return text === '' ? [] : text.split('\n').map((line) => line.split('\t'));
}

describe('references on an image GNU as assembled', () => {
  const cases = () => {
    const s = forms.symbols;
    return [
      {targets: `${s.fwd}\n${s.back}`},
      {targets: `# the whole code\n\n0-${s.word2}\n`, kinds: allKinds, align: '1'},
      {targets: s.fwd, kinds: ['pc', 'branch'], within: `0-FF, 100-${s.fwd}`},
      {targets: `${s.word1}-${s.word2}`, kinds: ['abs32', 'absw', 'disp16', 'disp32']},
      {targets: s.fwd, kinds: ['abs32', 'absw'], base: 'FF0000'},
    ];
  };

  test('the table, the count message and both exports are corvalis-find refs\'s', async () => {
    const page = await pageWith(forms.path);
    let found = 0;
    for (const [k, fields] of cases().entries()) {
      const where = JSON.stringify(fields);
      const expected = cliFor(forms.path, fields, ['--format', 'jsonl']);
      assert.deepEqual(await runRefs(page, fields), expected.messages, where);
      assert.deepEqual(await shownRows(page), tableRows(expected.out), where);
      if (expected.code === 0) ++found;
      if (k < 2) {
        for (const format of ['jsonl', 'csv']) {
          const file = await download(page, `refs-${format}`, `refs.${format}`);
          const cli = cliFor(forms.path, fields, ['--format', format]);
          assert.equal(file.bytes.toString('utf8'), cli.out, `${where} ${format}`);
          assert.deepEqual(file.messages, [`Файл сохранён: refs.${format}`]);
        }
      }
    }
    assert.ok(found >= 4, 'most cases find references');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the table sorts by every column both ways, and filters by kind and target', async () => {
    const page = await pageWith(forms.path);
    const fields = cases()[1];
    await runRefs(page, fields);
    const rows = tableRows(cliFor(forms.path, fields, ['--format', 'jsonl']).out);
    // Each column and the cell it sorts by.
    const columns = [['at', 0], ['kind', 1], ['target', 3], ['bytes', 4], ['insn', 5]];
    for (const [column, k] of columns) {
      for (const descending of [false, true]) {
        await page.click(`#refs-head button[data-column="${column}"]`);
        const key = (row) => (column === 'bytes' ? row[k].replaceAll(' ', '') : row[k]);
        const order = (a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0);
        const sorted = [...rows].sort(descending ? (a, b) => order(b, a) : order);
        await page.waitForFunction((shown) => document.getElementById('refs-table').dataset.sort ===
                                   shown, {}, `${column} ${descending ? 'descending' : 'ascending'}`);
        assert.deepEqual(await shownRows(page), sorted, `${column} ${descending}`);
      }
    }

    // Back to the search's order, then two kinds hidden and two targets kept.
    await page.click('#refs-head button[data-column="target"]');
    const {fwd, back} = forms.symbols;
    await page.click('input[name="refs-show"][value="absw"]');
    await page.click('input[name="refs-show"][value="disp16"]');
    await page.type('#refs-filter', `${fwd}, 0-${back}`);
    await page.keyboard.press('Enter');
    const kept = ['abs32', 'abs24', 'pc', 'branch', 'disp32'];
    const filtered = {...fields, targets: `${fwd}\n0-${back}`, kinds: kept};
    const expected = cliFor(forms.path, filtered, ['--format', 'jsonl']);
    await page.waitForFunction((n) => document.getElementById('refs-count').textContent.startsWith(
        `Показано ${n} из`), {}, tableRows(expected.out).length);
    assert.deepEqual(await shownRows(page), tableRows(expected.out));
    // Exported: what the filters keep, as the command line lists it.
    const file = await download(page, 'refs-csv', 'refs.csv');
    assert.equal(file.bytes.toString('utf8'), cliFor(forms.path, filtered, ['--format', 'csv']).out);

    // A filter that does not read is told beside it and changes nothing.
    await setField(page, 'refs-filter', '');
    await page.type('#refs-filter', '10-5');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('refs-filter-error').textContent !== '');
    assert.equal(await textOf(page, 'refs-filter-error'),
                 'Фильтр целей: ' + cliRefs(forms.path, ['10-5']).messages[0]);
    assert.deepEqual(await shownRows(page), tableRows(expected.out));
    await page.close();
  });
});

describe('bad input', () => {
  test('refusals give the command line\'s messages and leave an empty table', async () => {
    const empty = join(folder, 'empty.bin');
    writeFileSync(empty, '');
    const page = await pageWith(null);
    assert.deepEqual(await runRefs(page, {targets: '10'}), ['Файл не выбран!']);
    await chooseFile(page, forms.path);
    await page.waitForFunction(() => document.getElementById('Label2').textContent === 'forms.bin');

    // A list on the page is named "Цели" where the command line names its file.
    const asListed = (messages) => messages.map((m) => m.replace('Файл целей «-», ', 'Цели, '));
    const refused = [
      {targets: 'xyz'}, {targets: '10\n# two\n20-10'}, {targets: '100000000'},
      {targets: '1F000 - 1FFFF\n0x10'}, {targets: ''}, {targets: '# nothing\n\n'},
      {targets: '10', base: 'G'}, {targets: '10', base: '1-2'}, {targets: '10', base: ''},
      {targets: '10', within: '10-5'}, {targets: '10', within: '0-F,'},
    ];
    for (const fields of refused) {
      // A good run first, so each refusal is seen to empty the table.
      await runRefs(page, {targets: forms.symbols.fwd});
      assert.notDeepEqual(await shownRows(page), []);
      const expected = cliFor(forms.path, fields);
      assert.equal(expected.code, 2, JSON.stringify(fields));
      assert.deepEqual(await runRefs(page, fields), asListed(expected.messages),
                       JSON.stringify(fields));
      assert.deepEqual(await shownRows(page), []);
      assert.equal(await page.$eval('#refs-jsonl', (b) => b.disabled), true);
    }
    assert.deepEqual(await runRefs(page, {targets: '10', kinds: []}),
                     ['Не выбран ни один вид ссылок']);

    await chooseFile(page, empty);
    await page.waitForFunction(() => document.getElementById('Label2').textContent === 'empty.bin');
    const fields = {targets: '0-FFFFFFFF', kinds: allKinds};
    assert.deepEqual(await runRefs(page, fields), cliFor(empty, fields).messages);
    assert.deepEqual(await shownRows(page), []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('a long table', () => {
  test('half a million references scroll to the end, sort and copy whole', async () => {
    const table = pointerTableImage(folder);
    const page = await pageWith(table);
    const fields = {targets: '1000', kinds: ['abs32']};
    const expected = cliFor(table, fields, ['--format', 'jsonl']);
    const rows = tableRows(expected.out);
    assert.deepEqual(await runRefs(page, fields), expected.messages);
    assert.equal(await textOf(page, 'refs-count'), `Показано ${rows.length} из ${rows.length}`);
    const bar = await page.$eval('#ProgressBar1', (p) => [p.value, p.max]);
    assert.ok(bar[0] > 0 && bar[0] <= bar[1], `the bar moved: ${bar}`);

    const activeRow = () => page.$eval('#refs-table .list-row.active',
                                       (row) => [...row.children].map((cell) => cell.textContent));
    await page.focus('#refs-table');
    await page.keyboard.press('End');
    assert.deepEqual(await activeRow(), rows.at(-1));

    const copied = await listText(page, '#refs-table');
    const digest = (text) => createHash('sha256').update(text).digest('hex');
    assert.equal(digest(copied), digest(rows.map((row) => row.join('\t')).join('\n')));

    await page.click('#refs-head button[data-column="at"]');
    await page.click('#refs-head button[data-column="at"]');
    await page.waitForFunction(() => document.getElementById('refs-table').dataset.sort ===
                                     'at descending');
    await page.focus('#refs-table');
    await page.keyboard.press('Home');
    assert.deepEqual(await activeRow(), rows.at(-1));
    await page.close();
  });

  test('a running search can be cancelled, which keeps the table, and the next one runs',
       async () => {
    const table = pointerTableImage(folder);
    const page = await pageWith(table);
    await runRefs(page, {targets: '1000', kinds: ['abs32']});
    const count = await textOf(page, 'refs-count');
    await page.$eval('#refs-targets', (el) => { el.value = '0-FFFFFFFF'; });
    await page.evaluate(() => {
      document.getElementById('refs-run').click();
      document.getElementById('cancel').click();
    });
    assert.equal(await textOf(page, 'status'), 'Поиск отменён, прежние результаты сохранены');
    assert.equal(await textOf(page, 'refs-count'), count);
    await page.waitForSelector('body[data-ready="true"]');
    const fields = {targets: '1000-1003', kinds: ['abs32'], within: '0-FF'};
    assert.deepEqual(await runRefs(page, fields), cliFor(table, fields).messages);
    assert.equal((await shownRows(page)).length, 64);
    await page.close();
  });
});
