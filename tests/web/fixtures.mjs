// Images for the browser tests, made here, and corvalis-find on them: the
// page must show, say and save exactly what the command line does.
import {spawnSync} from 'node:child_process';
import {writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {root} from './browser.mjs';

export const findPath = process.env.CORVALIS_FIND || join(root, 'build/release/src/app/corvalis-find');

// {list, messages, code} of one command-line run. `cwd` and a bare file name
// make its messages name the file as the page does.
export function cli(search, file, address, {depth = '40', reach = '18', cwd, save} = {}) {
  const args = [search, file, address, '--depth', depth, '--reach', reach];
  if (save) args.push('--save', save);
  const run = spawnSync(findPath, args, {cwd, encoding: 'utf8', maxBuffer: 1 << 30});
  if (run.error) throw run.error;
  const list = run.stdout.endsWith('\n') ? run.stdout.slice(0, -1) : run.stdout;
  const messages = run.stderr.split('\n').filter((line) => line !== '');
  return {list, messages, code: run.status};
}

// A small deterministic generator, so a failure can be replayed.
function random(seed) {
  let x = seed >>> 0;
  return () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x;
  };
}

// 12 KiB of small words, where the 16-bit relative searches find tables,
// with hits planted at 0x2000 for the others: a BSR.W, a 16-bit and a
// 32-bit displacement, and a table of small longs.
export function mixedImage(folder) {
  const next = random(0xC0FFEE);
  const image = Buffer.alloc(0x3000);
  for (let i = 0; i < image.length; i += 2) image.writeUInt16BE(next() % 0x200, i);
  image.writeUInt16BE(0x6100, 0x1800);
  image.writeUInt16BE(0x2000 - 0x1800 - 2, 0x1802);
  image.writeUInt16BE(0x2000 - 0x1900, 0x1900);
  image.writeUInt32BE(0x2000 - 0x1A00, 0x1A00);
  // Longs 0, 2, 4, ... from 0x2000 on: a 32-bit table seen downward.
  for (let i = 0; i < 0x20; ++i) image.writeUInt32BE(2 * i, 0x2000 + 4 * i);
  const path = join(folder, 'mixed.bin');
  writeFileSync(path, image);
  return path;
}

// 2^20 longs, each the distance from its place to 0x400000: the 32-bit
// displacement search lists 1 048 577 lines.
export function millionLinesImage(folder) {
  const n = 1 << 20;
  const target = 4 * n;
  const image = Buffer.alloc(target + 4);
  for (let k = 0; k < n; ++k) image.writeUInt32BE(target - 4 * k, 4 * k);
  const path = join(folder, 'million.bin');
  writeFileSync(path, image);
  return {path, address: target.toString(16).toUpperCase()};
}

export const searches = {
  disp16: 'Button5', disp32: 'Button6', call: 'Button1', up16: 'Button7', up32: 'Button8',
  down16: 'Button9', down32: 'Button10',
};

// The reference search's operand forms (tests/refs/fixtures/forms.s),
// assembled here by GNU as into a flat image at offset 0, and where its
// labels landed.
export function assembledImage(folder) {
  const tool = (name, ...args) => {
    const run = spawnSync(`m68k-linux-gnu-${name}`, args, {encoding: 'utf8'});
    if (run.error) throw run.error;
    if (run.status !== 0) throw new Error(`m68k-linux-gnu-${name}: ${run.stderr}`);
    return run.stdout;
  };
  const object = join(folder, 'forms.o');
  const elf = join(folder, 'forms.elf');
  const path = join(folder, 'forms.bin');
  tool('as', '-m68000', join(root, 'tests/refs/fixtures/forms.s'), '-o', object);
  tool('ld', '-Ttext=0', '-e', '0', '-o', elf, object);
  tool('objcopy', '-O', 'binary', '-j', '.text', elf, path);
  const symbols = {};
  for (const line of tool('nm', elf).split('\n')) {
    const [value, , name] = line.split(' ');
    if (name) symbols[name] = value.replace(/^0+(?=.)/, '').toUpperCase();
  }
  return {path, symbols};
}

// A table of 2^19 longs that all hold 0x1000: as many abs32 references.
export function pointerTableImage(folder) {
  const image = Buffer.alloc(2 * 1024 * 1024);
  for (let at = 0; at < image.length; at += 4) image.writeUInt32BE(0x1000, at);
  const path = join(folder, 'table.bin');
  writeFileSync(path, image);
  return path;
}

// {out, messages, code} of `corvalis-find refs FILE ARGS...`, run from
// the image's folder as the page names it.
export function cliRefs(file, args, {cwd, input} = {}) {
  const run = spawnSync(findPath, ['refs', file, ...args],
                        {cwd, input, encoding: 'utf8', maxBuffer: 1 << 30});
  if (run.error) throw run.error;
  return {out: run.stdout, messages: run.stderr.split('\n').filter((line) => line !== ''),
          code: run.status};
}

// The references table's rows (tab-separated cells) for JSON Lines output.
export function tableRows(jsonl) {
  const hex8 = (n) => n.toString(16).toUpperCase().padStart(8, '0');
  return jsonl.split('\n').filter((line) => line !== '').map((line) => {
    const ref = JSON.parse(line);
    return [hex8(ref.at), ref.kind, ref.where + (ref.sure ? ' *' : ''), hex8(ref.target),
            ref.bytes.replace(/(..)(?!$)/g, '$1 '), ref.insn ?? ''];
  });
}
