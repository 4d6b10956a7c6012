// Debian's Chromium, headless, driven by puppeteer-core, and the page's
// controls as a user works them.
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join, extname} from 'node:path';
import {pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

export const root = new URL('../../', import.meta.url).pathname;
export const pageDir = join(root, 'build/web');

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'corvalis-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`,
    ],
  });
  browser.on('disconnected', () => {
    try {
      rmSync(profile, {recursive: true, force: true, maxRetries: 5});
    } catch {
      // Chromium may still be writing its profile as it exits: left to tmp.
    }
  });
  return browser;
}

// A static server of build/web on a free port, as any would serve it.
export async function serve() {
  const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
                 '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
                 '.png': 'image/png', '.svg': 'image/svg+xml'};
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const name = path === '/' ? 'index.html' : path;
    try {
      const body = await readFile(join(pageDir, name));
      res.writeHead(200, {'Content-Type': types[extname(name)] || 'application/octet-stream'});
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close(),
          disconnect: () => server.closeAllConnections()};
}

export const fileUrl = () => pathToFileURL(join(pageDir, 'index.html')).href;

// Opens the page and waits until its worker has the engine.
export async function openPage(browser, url = fileUrl()) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.setViewport({width: 1000, height: 700});
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', {timeout: 30000});
  return page;
}

export async function chooseFile(page, path) {
  const input = await page.$('#file-input');
  await input.uploadFile(path);
}

// Drops files on the page as a user drags them from the file manager.
export async function dropFiles(page, paths) {
  const cdp = await page.createCDPSession();
  const data = {items: [], files: paths, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data});
  }
  await cdp.detach();
}

export async function setField(page, id, text) {
  await page.$eval(`#${id}`, (el, t) => { el.value = t; }, text);
}

export const fieldText = (page, id) => page.$eval(`#${id}`, (el) => el.value);
export const textOf = (page, id) => page.$eval(`#${id}`, (el) => el.textContent);

// Closes every message the page shows, in order, and returns their texts.
export async function takeMessages(page) {
  const texts = [];
  for (;;) {
    const open = await page.$eval('#message', (d) => d.open);
    if (!open) break;
    texts.push(await textOf(page, 'message-text'));
    await page.click('#message-ok');
  }
  return texts;
}

// Presses a button and waits for the run it starts to end.
export async function press(page, id) {
  await page.click(`#${id}`);
  await page.waitForFunction(() => document.body.dataset.busy === 'false', {timeout: 120000});
  return takeMessages(page);
}

// What Ctrl+A, Ctrl+C in the list (or the references table) puts on the
// clipboard.
export async function listText(page, selector = '#list') {
  const copied = page.evaluate(() => new Promise((resolve) => {
    document.addEventListener('copy', (e) => resolve(e.clipboardData.getData('text/plain')),
                              {once: true});
  }));
  await page.focus(selector);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.press('KeyC', {commands: ['Copy']});
  await page.keyboard.up('Control');
  return copied;
}

// Clicks the button that downloads `name` and returns the file's bytes
// and the messages the page showed.
export async function download(page, button, name) {
  const into = fresh('corvalis-download-');
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: into});
  await page.click(`#${button}`);
  const file = join(into, name);
  await page.waitForFunction(() => document.getElementById('message').open);
  for (let i = 0; i < 200 && !existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
  const bytes = readFileSync(file);
  rmSync(into, {recursive: true, force: true});
  await cdp.detach();
  return {bytes, messages: await takeMessages(page)};
}

export const fresh = (prefix) => mkdtempSync(join(tmpdir(), prefix));
