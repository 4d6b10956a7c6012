// Puts the page together as static files:
//   node assemble.mjs GLUE.js ENGINE.wasm OUT_DIR PUBLISHER
// corvalis.js carries the worker's source (Emscripten's glue and worker.js)
// as a string, so the page starts its worker from a Blob, which also works
// when the page is opened from disk. corvalis-wasm.js holds the engine's
// bytes for that case, where the .wasm beside the page cannot be fetched.
import {readFileSync, writeFileSync, mkdirSync, copyFileSync} from 'node:fs';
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
const workerSource = readFileSync(glue, 'utf8') + '\n' + read('worker.js');
const script = [
  '// Built from src/web/page by src/web/assemble.mjs.',
  '(function () {',
  "'use strict';",
  `const WORKER_SOURCE = ${JSON.stringify(workerSource)};`,
  read('list_view.js'),
  read('page.js'),
  read('refs_page.js'),
  '})();',
  '',
].join('\n');
writeFileSync(join(out, 'corvalis.js'), script);
writeFileSync(join(out, 'index.html'), read('index.html').replaceAll('@PUBLISHER@', publisher));
copyFileSync(join(page, 'style.css'), join(out, 'style.css'));
copyFileSync(wasm, join(out, 'corvalis.wasm'));
const base64 = readFileSync(wasm).toString('base64');
writeFileSync(join(out, 'corvalis-wasm.js'), `self.CORVALIS_WASM_BASE64 = '${base64}';\n`);
