// Browser tests of the page's layouts and its "Перенести" panel: files in
// the layouts a user has (an SMD dump, a byte-swapped copy, a pair of chip
// files), written here from the formats' public descriptions, and a small
// image whose block is moved. The page must find, say and save what
// corvalis-find refs --layout and corvalis-find repoint do on the same files.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {
  chooseFile, download, fresh, launch, listText, openPage, setField, takeMessages, textOf,
} from './browser.mjs';
import {assembledImage, cliRefs, findPath} from './fixtures.mjs';

let browser;
let folder;
let flat;  // forms.s assembled: {path, symbols}, padded to 16 KiB

before(async () => {
  browser = await launch();
  folder = fresh('corvalis-web-layouts-');
  flat = assembledImage(folder);
  const bytes = Buffer.alloc(0x4000, 0xFF);
  readFileSync(flat.path).copy(bytes);
  writeFileSync(flat.path, bytes);
});
after(async () => {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
});

// A copier's dump: a 512-byte header marked AA BB 06, then each 16 KiB
// holding its odd-offset bytes in the first half and its even ones in the
// second.
function smdOf(image) {
  const out = Buffer.alloc(512 + image.length);
  out[8] = 0xAA;
  out[9] = 0xBB;
  out[10] = 0x06;
  for (let block = 0; block < image.length; block += 0x4000) {
    for (let i = 0; i < 0x2000; ++i) {
      out[512 + block + i] = image[block + 2 * i + 1];
      out[512 + block + 0x2000 + i] = image[block + 2 * i];
    }
  }
  return out;
}
const swappedOf = (image) => Buffer.from(image).swap16();
const halfOf = (image, first) => Buffer.from(image.filter((_, i) => i % 2 === first));

function write(name, bytes) {
  const path = join(folder, name);
  writeFileSync(path, bytes);
  return path;
}

async function pageWith(file) {
  const page = await openPage(browser);
  await chooseFile(page, file);
  await page.waitForFunction((name) => document.getElementById('Label2').textContent === name,
                             {}, basename(file));
  return page;
}

// The layout line once the worker has told it for `layout`.
async function chooseLayout(page, layout) {
  await page.select('#layout', layout);
  await page.waitForFunction(() => document.body.dataset.busy !== 'true');
}

async function layoutLine(page, expected) {
  await page.waitForFunction((text) => document.getElementById('layout-line').textContent === text,
                             {timeout: 10000}, expected).catch(() => {});
  return textOf(page, 'layout-line');
}

async function runRefs(page, targets) {
  await page.$eval('#refs-targets', (el, text) => { el.value = text; }, targets);
  await page.click('#refs-run');
  await page.waitForFunction(() => document.body.dataset.busy === 'false', {timeout: 120000});
  return takeMessages(page);
}

async function shownRows(page) {
  const text = await listText(page, '#refs-table');
  return text === '' ? [] : text.split('\n').map((line) => line.split('\t'));
}

// corvalis-find refs's table rows, with the file offset the page adds.
function rowsOf(jsonl) {
  const hex8 = (n) => n.toString(16).toUpperCase().padStart(8, '0');
  return jsonl.split('\n').filter((line) => line !== '').map((line) => {
    const ref = JSON.parse(line);
    const fileAt = ref.file_at === null || ref.file_at === undefined ? '-'
        : (ref.file ? `${ref.file}:` : '') + hex8(ref.file_at);
    return [hex8(ref.at), ref.kind, ref.where + (ref.sure ? ' *' : ''), hex8(ref.target),
            ref.bytes.replace(/(..)(?!$)/g, '$1 '), ref.insn ?? '', fileAt];
  });
}

const defaultKinds = 'abs32,absw,pc,branch,disp16,disp32';
const cliOn = (file, targets, extra) => cliRefs(
    basename(file), ['--targets', '-', '--kinds', defaultKinds, ...extra],
    {cwd: dirname(file), input: targets});

describe('layouts', () => {
  test('an SMD dump is found on open and gives corvalis-find refs\'s references, file offsets ' +
       'and exports; raw turns the guess off', async () => {
    const smd = write('forms.smd', smdOf(readFileSync(flat.path)));
    const targets = `${flat.symbols.fwd}\n${flat.symbols.back}`;
    const page = await pageWith(smd);
    const auto = cliOn(smd, targets, ['--format', 'jsonl']);
    assert.equal(auto.code, 0);
    // The line the command line prints first names the layout and why.
    assert.equal(await layoutLine(page, auto.messages[0]), auto.messages[0]);
    assert.deepEqual(await runRefs(page, targets), auto.messages.slice(1));
    const rows = await shownRows(page);
    assert.deepEqual(rows, rowsOf(auto.out));
    assert.ok(rows.some((row) => row[6] !== row[0]), 'file offsets differ from image offsets');
    for (const format of ['jsonl', 'csv']) {
      const file = await download(page, `refs-${format}`, `refs.${format}`);
      assert.equal(file.bytes.toString('utf8'), cliOn(smd, targets, ['--format', format]).out);
    }

    // The same references as the flat image gives, mapped to the dump.
    const flatRows = rowsOf(cliOn(flat.path, targets, ['--format', 'jsonl']).out);
    assert.deepEqual(rows.map((row) => row.slice(0, 6)), flatRows.map((row) => row.slice(0, 6)));

    await chooseLayout(page, 'raw');
    assert.equal(await layoutLine(page, ''), '');
    const raw = cliOn(smd, targets, ['--layout', 'raw', '--format', 'jsonl']);
    assert.deepEqual(await runRefs(page, targets), raw.messages);
    assert.deepEqual((await shownRows(page)).map((row) => row.slice(0, 6)),
                     rowsOf(raw.out).map((row) => row.slice(0, 6)));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('swap is taken only when chosen; a wrong choice is refused with the command line\'s line',
       async () => {
    const swapped = write('forms.swp', swappedOf(readFileSync(flat.path)));
    const targets = flat.symbols.fwd;
    const page = await pageWith(swapped);
    await chooseLayout(page, 'swap');
    const cli = cliOn(swapped, targets, ['--layout', 'swap', '--format', 'jsonl']);
    assert.equal(await layoutLine(page, cli.messages[0]), cli.messages[0]);
    assert.deepEqual(await runRefs(page, targets), cli.messages.slice(1));
    assert.deepEqual(await shownRows(page), rowsOf(cli.out));

    await chooseLayout(page, 'prg');
    const refused = cliOn(swapped, targets, ['--layout', 'prg']);
    assert.equal(refused.code, 2);
    assert.equal(await layoutLine(page, refused.messages[0]), refused.messages[0]);
    assert.deepEqual(await runRefs(page, targets), refused.messages);
    assert.deepEqual(await shownRows(page), []);
    await page.close();
  });

  test('a pair takes its second file, and each reference names the file holding its byte', async () => {
    const image = readFileSync(flat.path);
    const even = write('forms.even', halfOf(image, 0));
    const odd = write('forms.odd', halfOf(image, 1));
    const targets = `${flat.symbols.fwd}\n${flat.symbols.back}`;
    const page = await pageWith(even);
    await chooseLayout(page, 'pair');
    assert.equal(await page.$eval('#odd-button', (b) => b.hidden), false);
    const alone = cliOn(even, targets, ['--layout', 'pair']);
    assert.equal(await layoutLine(page, alone.messages[0]), alone.messages[0]);

    const input = await page.$('#odd-input');
    await input.uploadFile(odd);
    const cli = cliOn(even, targets, ['--layout', 'pair', '--odd', basename(odd), '--format', 'jsonl']);
    assert.equal(await layoutLine(page, cli.messages[0]), cli.messages[0]);
    assert.equal(await textOf(page, 'odd-name'), 'forms.odd');
    assert.deepEqual(await runRefs(page, targets), cli.messages.slice(1));
    const rows = await shownRows(page);
    assert.deepEqual(rows, rowsOf(cli.out));
    assert.ok(rows.length > 0 && rows.every((row) => /^forms\.(even|odd):/.test(row[6])));
    const file = await download(page, 'refs-jsonl', 'refs.jsonl');
    assert.equal(file.bytes.toString('utf8'), cli.out);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('a cancel', () => {
  test('the fresh worker reads the file with the layout chosen, and a kept plan still downloads',
       async () => {
    // 2 MiB of longs 0x1000, byte-swapped: long enough to cancel a search.
    const table = Buffer.alloc(2 * 1024 * 1024);
    for (let at = 0; at < table.length; at += 4) table.writeUInt32BE(0x1000, at);
    const swapped = write('table.swp', swappedOf(table));
    const page = await pageWith(swapped);
    await chooseLayout(page, 'swap');
    const cli = cliRefs(basename(swapped), ['1000', '--layout', 'swap', '--kinds', 'abs32'],
                        {cwd: folder});
    assert.equal(cli.code, 0);
    // Read through the layout, every long leads to 1000: a block just past
    // it keeps the plan short.
    await plan(page, {block: '1004-100F', dest: '1FFF00', unsure: 'skip'});
    assert.equal(await page.$eval('#repoint-ips', (b) => b.disabled), false);

    await page.$eval('#refs-targets', (el) => { el.value = '0-FFFFFFFF'; });
    await page.evaluate(() => {
      document.getElementById('refs-run').click();
      document.getElementById('cancel').click();
    });
    await page.waitForSelector('body[data-ready="true"]');
    await page.$$eval('input[name="refs-kind"]', (boxes) => {
      for (const box of boxes) box.checked = box.value === 'abs32';
    });
    assert.deepEqual(await runRefs(page, '1000'), cli.messages.slice(1));

    const out = fresh('corvalis-repoint-');
    cliRepoint(swapped, ['1004-100F', '1FFF00', '--layout', 'swap', '--skip-unsure', '--patch',
                         join(out, 'p.bps')]);
    const file = await download(page, 'repoint-bps', 'table.bps');
    assert.ok(file.bytes.equals(readFileSync(join(out, 'p.bps'))));
    rmSync(out, {recursive: true, force: true});
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

// ---- "Перенести".

// 4 KiB of FF with a string block at 800-83F, two longs into it, one to
// its end, and a BSR.W to its start.
function moveImage() {
  const image = Buffer.alloc(0x1000, 0xFF);
  image.write('Привет, мир! Строка, которую переносят.'.padEnd(0x40, '.'), 0x800, 'latin1');
  image.writeUInt32BE(0x800, 0x100);
  image.writeUInt32BE(0x810, 0x104);
  image.writeUInt32BE(0x840, 0x108);
  image.writeUInt16BE(0x6100, 0x200);
  image.writeUInt16BE(0x800 - 0x202, 0x202);
  return write('move.bin', image);
}

function cliRepoint(file, args) {
  const run = spawnSync(findPath, ['repoint', basename(file), ...args],
                        {cwd: dirname(file), encoding: 'utf8'});
  if (run.error) throw run.error;
  return {out: run.stdout, messages: run.stderr.split('\n').filter((l) => l !== ''),
          code: run.status};
}

async function plan(page, fields) {
  await setField(page, 'repoint-block', fields.block);
  await setField(page, 'repoint-dest', fields.dest);
  await page.$$eval('input[name="repoint-where"]', (boxes, where) => {
    for (const box of boxes) box.checked = where.includes(box.value);
  }, fields.where ?? ['code', 'table']);
  await page.click(`input[name="repoint-unsure"][value="${fields.unsure ?? 'refuse'}"]`);
  await page.click(`input[name="repoint-copy"][value="${fields.copy ? 'copy' : 'move'}"]`);
  await page.click('#repoint-run');
  await page.waitForFunction(() => document.body.dataset.busy === 'false', {timeout: 60000});
  return takeMessages(page);
}

// One button's downloads: a pair gives two files.
async function downloadAll(page, button, names) {
  const into = fresh('corvalis-download-');
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: into});
  await page.click(`#${button}`);
  const paths = names.map((name) => join(into, name));
  for (let i = 0; i < 200 && !paths.every((path) => existsSync(path)); ++i) {
    await new Promise((r) => setTimeout(r, 50));
  }
  const files = paths.map((path) => readFileSync(path));
  rmSync(into, {recursive: true, force: true});
  await cdp.detach();
  await takeMessages(page);
  return files;
}

const planCells = (text) => text.split('\n').filter((l) => l !== '').map((l) => l.split(/ {2,}/));
const shownPlan = (page) => page.$eval('#repoint-plan', (table) => [...table.rows].filter(
    (row) => row.parentElement.tagName !== 'CAPTION').map((row) => [...row.cells].map(
    (cell) => cell.textContent)));

describe('Перенести', () => {
  test('the plan, the IPS and BPS patches and the new image are corvalis-find repoint\'s',
       async () => {
    const image = moveImage();
    const page = await pageWith(image);
    for (const copy of [false, true]) {
      const args = ['800-83F', 'C00', '--where', 'code,table,data', ...(copy ? ['--copy'] : [])];
      assert.deepEqual(await plan(page, {block: '800-83F', dest: 'C00', copy,
                                         where: ['code', 'table', 'data']}), []);
      const out = fresh('corvalis-repoint-');
      const cli = cliRepoint(image, [...args, '--patch', join(out, 'p.ips'), '--out',
                                     join(out, 'new.bin')]);
      assert.equal(cli.code, 0, cli.messages.join('\n'));
      cliRepoint(image, [...args, '--patch', join(out, 'p.bps')]);
      assert.deepEqual(await shownPlan(page), planCells(cli.out));
      assert.match(await textOf(page, 'repoint-verdict'), /переписать ссылок: [1-9]/);
      for (const [button, name, expected] of [['repoint-ips', 'move.ips', 'p.ips'],
                                              ['repoint-bps', 'move.bps', 'p.bps'],
                                              ['repoint-image', 'move-new.bin', 'new.bin']]) {
        const file = await download(page, button, name);
        assert.ok(file.bytes.equals(readFileSync(join(out, expected))), `${name} copy=${copy}`);
        assert.deepEqual(file.messages, [`Файл сохранён: ${name}`]);
      }
      rmSync(out, {recursive: true, force: true});
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('an SMD dump and a pair are written in their own layout, as corvalis-find repoint ' +
       '--layout writes them', async () => {
    const image = readFileSync(moveImage());
    const args = ['800-83F', 'C00', '--where', 'code,table,data'];
    const smd = write('move.smd', smdOf(Buffer.concat([image, Buffer.alloc(0x3000, 0xFF)])));
    const even = write('move.even', halfOf(image, 0));
    const odd = write('move.odd', halfOf(image, 1));
    for (const [file, layout, cliArgs, downloads] of [
      [smd, 'smd', [], [['repoint-ips', ['move.ips'], ['p.ips']],
                        ['repoint-image', ['move-new.bin'], ['new.bin']]]],
      [even, 'pair', ['--odd', basename(odd)],
       [['repoint-bps', ['move.even.bps', 'move.odd.bps'], ['p.bps', 'p-odd.bps']],
        ['repoint-image', ['move-new.even', 'move-new.odd'], ['new.bin', 'new-odd.bin']]]],
    ]) {
      const page = await pageWith(file);
      await chooseLayout(page, layout);
      if (layout === 'pair') {
        await (await page.$('#odd-input')).uploadFile(odd);
        await page.waitForFunction(() => document.getElementById('odd-name').textContent !== '');
      }
      assert.deepEqual(await plan(page, {block: '800-83F', dest: 'C00',
                                         where: ['code', 'table', 'data']}), [], layout);
      const out = fresh('corvalis-repoint-');
      const patch = join(out, layout === 'smd' ? 'p.ips' : 'p.bps');
      const cli = cliRepoint(file, [...args, ...cliArgs, '--patch', patch, '--out',
                                    join(out, 'new.bin')]);
      assert.equal(cli.code, 0, cli.messages.join('\n'));
      assert.deepEqual(await shownPlan(page), planCells(cli.out));
      for (const [button, names, expected] of downloads) {
        const files = await downloadAll(page, button, names);
        names.forEach((name, i) => assert.ok(files[i].equals(readFileSync(join(out, expected[i]))),
                                             `${layout} ${name}`));
      }
      rmSync(out, {recursive: true, force: true});
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  });

  test('a refused plan says why and offers nothing to download', async () => {
    const image = moveImage();
    const page = await pageWith(image);
    // A good plan first, so the refusal is seen to take its downloads away.
    await plan(page, {block: '800-83F', dest: 'C00', unsure: 'skip'});
    assert.equal(await page.$eval('#repoint-ips', (b) => b.disabled), false);

    const cli = cliRepoint(image, ['800-83F', 'C00', '--dry-run']);
    assert.equal(cli.code, 2);
    const messages = await plan(page, {block: '800-83F', dest: 'C00'});
    assert.deepEqual(messages, [cli.messages.at(-1)]);
    assert.deepEqual(await shownPlan(page), planCells(cli.out));
    assert.ok((await textOf(page, 'repoint-verdict')).endsWith(cli.messages.at(-1)));
    for (const id of ['repoint-ips', 'repoint-bps', 'repoint-image']) {
      assert.equal(await page.$eval(`#${id}`, (b) => b.disabled), true, id);
    }

    // The request's own faults: the command line's line, no plan.
    for (const [block, dest] of [['840-800', 'C00'], ['800-83F', 'C01'], ['800-83F', '820'],
                                 ['800-FFFF', 'C00']]) {
      const refused = cliRepoint(image, [block, dest, '--dry-run']);
      assert.equal(refused.code, 2, `${block} ${dest}`);
      assert.deepEqual(await plan(page, {block, dest}), refused.messages, `${block} ${dest}`);
      assert.deepEqual(await shownPlan(page), []);
      assert.equal(await page.$eval('#repoint-ips', (b) => b.disabled), true);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
