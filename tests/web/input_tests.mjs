// Browser tests of what the page reads: a pasted list of 100 000 targets
// without a long task on the page's thread, a chosen file read once and
// then only checked, and a file too large to keep read at every run with
// the bar moving.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, readFileSync, rmSync, utimesSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {chooseFile, fileUrl, fresh, launch, listText, openPage, press, serve, setField, takeMessages}
  from './browser.mjs';
import {cli, cliRefs, mixedImage} from './fixtures.mjs';

let browser;
let folder;
let mixed;

before(async () => {
  browser = await launch();
  folder = fresh('corvalis-web-input-');
  mixed = mixedImage(folder);
});
after(async () => {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
});

async function chosen(page, file) {
  await chooseFile(page, file);
  await page.waitForFunction((name) => document.getElementById('Label2').textContent === name, {},
                             basename(file));
}

const reads = (page) => page.evaluate(() => Number(document.body.dataset.fileReads ?? 0));

describe('pasting targets', () => {
  test('100 000 targets paste with no main-thread task over 100 ms and all reach the search',
       async () => {
    const server = await serve();
    const page = await openPage(browser, server.url);
    try {
      await browser.defaultBrowserContext().overridePermissions(
          server.url.slice(0, -1), ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
      await chosen(page, mixed);
      const targets = Array.from({length: 100000}, (_, k) => ((k * 6) % 0x3000).toString(16).toUpperCase());
      const text = targets.join('\n') + '\n';
      await page.evaluate((t) => navigator.clipboard.writeText(t), text);
      await page.evaluate(() => {
        window.longTasks = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
        }).observe({type: 'longtask'});
      });
      await page.focus('#refs-targets');
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyV');
      await page.keyboard.up('Control');
      await page.waitForFunction(() => !document.getElementById('refs-pasted').hidden);
      await new Promise((resolve) => setTimeout(resolve, 500));  // layout and paint after the paste
      const longest = await page.evaluate(() => Math.max(0, ...window.longTasks));
      assert.ok(longest <= 100, `a main-thread task took ${longest} ms`);

      const list = join(folder, 'targets.txt');
      writeFileSync(list, text);
      const expected = cliRefs(basename(mixed), ['--targets', list], {cwd: dirname(mixed)});
      await page.click('#refs-run');
      await page.waitForFunction(() => document.body.dataset.busy === 'false', {timeout: 120000});
      assert.deepEqual(await takeMessages(page), expected.messages);

      await page.click('#refs-pasted-clear');
      assert.equal(await page.$eval('#refs-targets', (el) => [el.value, el.readOnly].join()), ',false');
    } finally {
      await page.close();
      server.close();
    }
  });
});

describe('reading the chosen file', () => {
  test('read once; runs and choosing it again only check it is unchanged; a changed file is said',
       async () => {
    const file = join(folder, 'kept.bin');
    copyFileSync(mixed, file);
    const page = await openPage(browser);
    await chosen(page, file);
    assert.equal(await reads(page), 1);
    const sameAsCli = async (search) => {
      await setField(page, 'Edit1', '2000');
      const messages = await press(page, {disp16: 'Button5', call: 'Button1'}[search]);
      const expected = cli(search, basename(file), '2000', {cwd: folder});
      assert.deepEqual(messages, expected.messages);
      assert.equal(await listText(page), expected.list);
    };
    await sameAsCli('disp16');
    await sameAsCli('call');
    // The name shown is the same either way: a run after the choice, which
    // the worker answers after it, says the choice has been dealt with.
    await chosen(page, file);
    await sameAsCli('disp16');
    assert.equal(await reads(page), 1, 'the same file, unchanged, is not read again');

    // Changed on disk: the kept copy is no longer the file, and the run says so.
    const changed = readFileSync(mixed);
    changed.writeUInt16BE(0x6100, 0x1000);
    changed.writeUInt16BE(0x2000 - 0x1000 - 2, 0x1002);
    writeFileSync(file, changed);
    utimesSync(file, new Date(), new Date(Date.now() + 5000));
    await setField(page, 'Edit1', '2000');
    const messages = await press(page, 'Button1');
    assert.equal(messages.length, 1);
    assert.match(messages[0], /^Не удалось (открыть|прочитать) файл «kept\.bin»/);
    await chosen(page, file);
    await sameAsCli('call');
    assert.equal(await reads(page), 2, 'chosen again after the change, it is read again');
    await page.close();
  });

  test('a file over the limit is not kept and is read, with the bar, at every run', async () => {
    const page = await openPage(browser, `${fileUrl()}?keep=4096`);
    await chosen(page, mixed);
    assert.equal(await reads(page), 0);
    for (const search of ['disp16', 'call']) {
      await page.evaluate(() => { delete document.body.dataset.readBytes; });
      await setField(page, 'Edit1', '2000');
      const messages = await press(page, {disp16: 'Button5', call: 'Button1'}[search]);
      const expected = cli(search, basename(mixed), '2000', {cwd: folder});
      assert.deepEqual(messages, expected.messages);
      assert.equal(await listText(page), expected.list);
      assert.equal(await page.evaluate(() => Number(document.body.dataset.readBytes)), 0x3000,
                   `${search}: the run read the whole file, and the bar showed it`);
    }
    assert.equal(await reads(page), 0);
    await page.close();
  });
});
