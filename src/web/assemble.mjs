// Puts the page together as static files:
//   node assemble.mjs GLUE.js ENGINE.wasm OUT_DIR PUBLISHER
// corvalis.js carries the worker's source (Emscripten's glue and worker.js)
// as a string, so the page starts its worker from a Blob, which also works
// when the page is opened from disk. corvalis-wasm.js holds the engine's
// bytes for that case, where the .wasm beside the page cannot be fetched.
import {createHash} from 'node:crypto';
import {readFileSync, writeFileSync, mkdirSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const [glue, wasm, out, publisher] = process.argv.slice(2);
if (!publisher) {
  console.error('usage: node assemble.mjs GLUE.js ENGINE.wasm OUT_DIR PUBLISHER');
  process.exit(2);
}
const page = join(dirname(fileURLToPath(import.meta.url)), 'page');
const read = (name) => readFileSync(join(page, name), 'utf8');

mkdirSync(out, {recursive: true});
// The page's parts, in the order they run: each adds its controls' handlers
// and what it keeps to the frame page.js sets up.
const pageScripts = [
  'list_view.js', 'messages.js', 'page.js', 'file_choice.js', 'layout_choice.js',
  'pointer_list.js', 'refs_page.js', 'targets_paste.js', 'repoint_page.js', 'offline.js',
];
const workerSource = readFileSync(glue, 'utf8') + '\n' + read('worker.js');
const script = [
  '// Built from src/web/page by src/web/assemble.mjs.',
  '(function () {',
  "'use strict';",
  `const WORKER_SOURCE = ${JSON.stringify(workerSource)};`,
  ...pageScripts.map(read),
  'start();',
  '})();',
  '',
].join('\n');
const withPublisher = (name) => read(name).replaceAll('@PUBLISHER@', publisher);
const files = {
  'corvalis.js': script,
  'index.html': withPublisher('index.html'),
  'style.css': read('style.css'),
  'manifest.webmanifest': withPublisher('manifest.webmanifest'),
  'corvalis.wasm': readFileSync(wasm),
};
// The application's icon, as the desktop has it.
const icons = join(dirname(fileURLToPath(import.meta.url)), '../../resources/icons/hicolor');
for (const size of [48, 128, 256]) {
  files[`icon-${size}.png`] = readFileSync(join(icons, `${size}x${size}/apps/corvalis.png`));
}
files['icon.svg'] = readFileSync(join(icons, 'scalable/apps/corvalis.svg'));
// The service worker's cache is named after everything it keeps.
const digest = createHash('sha256');
for (const name of Object.keys(files).sort()) digest.update(name).update(files[name]);
files['sw.js'] = read('sw.js').replace('@VERSION@', digest.digest('hex').slice(0, 16));
for (const [name, content] of Object.entries(files)) writeFileSync(join(out, name), content);
const base64 = readFileSync(wasm).toString('base64');
writeFileSync(join(out, 'corvalis-wasm.js'), `self.CORVALIS_WASM_BASE64 = '${base64}';\n`);
