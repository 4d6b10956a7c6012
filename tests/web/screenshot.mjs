// Writes docs/web.png: the page with an image chosen and a search's list.
//   node tests/web/screenshot.mjs [OUTPUT.png]      (scripts/web.sh screenshot)
import {rmSync} from 'node:fs';
import {join} from 'node:path';
import {chooseFile, fresh, launch, openPage, press, root, setField} from './browser.mjs';
import {mixedImage} from './fixtures.mjs';

const output = process.argv[2] || join(root, 'docs/web.png');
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
} finally {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
}
