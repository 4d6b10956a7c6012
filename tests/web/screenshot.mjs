// Writes docs/web.png, the page with an image chosen and a search's list,
// docs/web-narrow.png, the same on a phone's screen (390 px), and
// docs/web-refs.png beside them, its reference search with a table.
//   node tests/web/screenshot.mjs [OUTPUT.png]      (scripts/web.sh screenshot)
import {rmSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {chooseFile, fileUrl, fresh, launch, openPage, press, root, setField} from './browser.mjs';
import {assembledImage, mixedImage} from './fixtures.mjs';

const output = process.argv[2] || join(root, 'docs/web.png');
const refsOutput = join(dirname(output), 'web-refs.png');
const narrowOutput = join(dirname(output), 'web-narrow.png');
const folder = fresh('corvalis-shot-');
const browser = await launch();
try {
  const page = await openPage(browser);
  await page.setViewport({width: 1000, height: 640});
  await chooseFile(page, mixedImage(folder));
  await page.waitForFunction(() => document.getElementById('Label2').textContent === 'mixed.bin');
  await setField(page, 'Edit1', '2000');
  await press(page, 'Button7');
  await page.focus('#list');
  await page.keyboard.press('ArrowDown');
  await page.screenshot({path: output});
  console.log(output);

  // A phone: its first screen after the same search (a mobile viewport
  // takes a page of its own, as switching to one reloads the page).
  const phone = await browser.newPage();
  await phone.setViewport({width: 390, height: 844, isMobile: true, hasTouch: true});
  await phone.goto(fileUrl());
  await phone.waitForSelector('body[data-ready="true"]', {timeout: 30000});
  await chooseFile(phone, join(folder, 'mixed.bin'));
  await phone.waitForFunction(() => document.getElementById('Label2').textContent === 'mixed.bin');
  await setField(phone, 'Edit1', '2000');
  await press(phone, 'Button7');
  await phone.screenshot({path: narrowOutput});
  await phone.close();
  console.log(narrowOutput);

  const {path, symbols} = assembledImage(folder);
  await chooseFile(page, path);
  await page.waitForFunction(() => document.getElementById('Label2').textContent === 'forms.bin');
  await page.$eval('#refs-targets', (el, text) => { el.value = text; },
                   `# код и данные\n${symbols.fwd}\n${symbols.word1}-${symbols.word2}`);
  await page.click('#refs-run');
  await page.waitForFunction(() => document.body.dataset.busy === 'false');
  await page.click('#message-ok');
  await page.click('#refs-head button[data-column="at"]');
  await page.focus('#refs-table');
  await page.keyboard.press('ArrowDown');
  // Tall enough for the whole page, so the section shows whole.
  await page.setViewport({width: 1000, height: 1500});
  const section = await page.$('#refs');
  await section.screenshot({path: refsOutput});
  console.log(refsOutput);
} finally {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
}
