// The page: the window's controls in HTML, the engine in a worker.
const $ = (id) => document.getElementById(id);
const list = new ListView($('list'));
const kHeader = 'Указатели:';
const encoder = new TextEncoder();
let worker = null;
let wasmModule = null;
let chosen = null;  // {file, directory}: what the worker must know after a restart
let busy = false;

// ---- messages: modal, one at a time, in the order the engine gave them.
const dialog = $('message');
const queue = [];
function showMessage(text, error) {
  queue.push({text, error});
  if (!dialog.open) nextMessage();
}
function nextMessage() {
  const m = queue.shift();
  if (!m) return;
  $('message-text').textContent = m.text;
  dialog.classList.toggle('error', m.error);
  dialog.showModal();
  $('message-ok').focus();
}
// The next message shows as this one closes, by OK or Escape.
function closeMessage(event) {
  event.preventDefault();
  dialog.close();
  nextMessage();
}
$('message-ok').addEventListener('click', closeMessage);
dialog.addEventListener('cancel', closeMessage);

// ---- the engine.
function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error('не удалось загрузить ' + src));
    document.head.appendChild(script);
  });
}

// Over HTTP the .wasm is fetched; a page opened from disk may not fetch its
// neighbours, so it takes the same bytes from a script written beside it.
async function compileEngine() {
  let bytes;
  if (location.protocol === 'file:') {
    await loadScript('corvalis-wasm.js');
    bytes = Uint8Array.from(atob(self.CORVALIS_WASM_BASE64), (c) => c.charCodeAt(0));
  } else {
    const response = await fetch('corvalis.wasm');
    if (!response.ok) throw new Error('corvalis.wasm: ' + response.status);
    bytes = await response.arrayBuffer();
  }
  return WebAssembly.compile(bytes);
}

// The worker comes from a Blob, which a page opened from disk may start.
const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], {type: 'text/javascript'}));

function startWorker() {
  worker = new Worker(workerUrl);
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => fail(event.message || 'ошибка в рабочем потоке');
  worker.postMessage({type: 'init', module: wasmModule});
  if (chosen) worker.postMessage({type: 'file', ...chosen});
}

function fail(text) {
  setBusy(false);
  showMessage(text, true);
}

function onWorkerMessage(m) {
  switch (m.type) {
    case 'ready':
      document.body.dataset.ready = 'true';
      break;
    case 'caption':
      $('Label2').textContent = m.text;
      break;
    case 'depth':
      $('Edit2').value = m.text;
      break;
    case 'reach':
      $('Edit3').value = m.text;
      break;
    case 'progressMax':
      $('ProgressBar1').max = Math.max(1, m.max);
      $('ProgressBar1').value = 0;
      break;
    case 'progress':
      $('ProgressBar1').value = m.position;
      break;
    case 'message':
      showMessage(m.text, false);
      break;
    case 'error':
      showMessage(m.text, true);
      break;
    case 'list': {
      const old = list.bytes;
      list.setBytes(m.bytes, m.starts);
      showCount();
      if (old.buffer.byteLength >= 1 << 20) {
        worker.postMessage({type: 'spare', buffer: old.buffer}, [old.buffer]);
      }
      break;
    }
    case 'done':
      setBusy(false);
      $('status').dataset.shownAt = performance.now();
      $('status').dataset.runMs = m.ms.toFixed(1);
      $('status').textContent = m.completed ? `Поиск занял ${(m.ms / 1000).toFixed(2).replace('.', ',')} с` : '';
      break;
    case 'saved':
      setBusy(false);
      if (m.bytes) download(m.bytes, 'Point.txt');
      break;
    case 'failed':
      fail(m.text);
      break;
    default:
      onRefsMessage(m);
  }
}

function showCount() {
  const n = list.count - 1;
  $('list-count').textContent = n > 0 ? `Строк: ${n}` : '';
}

// ---- buttons.
const searchButtons = [...document.querySelectorAll('button[data-search]')];
const lockedWhileBusy = [...searchButtons, $('Button2'), $('Button3')];

// Buttons stay focusable while a run works, so the focus is not lost.
function setBusy(on) {
  busy = on;
  for (const b of lockedWhileBusy) b.setAttribute('aria-disabled', on);
  $('cancel').disabled = !on;
  document.body.dataset.busy = on;
}

function runSearch(search) {
  if (busy || !worker) return;
  setBusy(true);
  $('status').textContent = 'Идёт поиск…';
  worker.postMessage({
    type: 'run',
    search,
    address: $('Edit1').value,
    depth: $('Edit2').value,
    reach: $('Edit3').value,
  });
}

for (const b of searchButtons) b.addEventListener('click', () => runSearch(b.dataset.search));

// A run cannot be stopped from inside, so cancelling ends the worker and
// starts a fresh one; the list is back to its header, as the run had left it.
$('cancel').addEventListener('click', () => {
  if (!busy) return;
  worker.terminate();
  list.setBytes(encoder.encode(kHeader));
  showCount();
  $('ProgressBar1').value = 0;
  $('status').textContent = 'Поиск отменён';
  setBusy(false);
  startWorker();
});

$('Button3').addEventListener('click', () => {
  if (busy || !worker) return;
  setBusy(true);
  worker.postMessage({type: 'save'});
});

function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  showMessage('Файл сохранён: ' + name, false);
}

$('copy').addEventListener('click', () => {
  $('list').focus();
  document.execCommand('copy');
});

// ---- choosing the image.
function choose(file, directory) {
  chosen = {file, directory};
  if (worker) worker.postMessage({type: 'file', file, directory});
}

$('Button2').addEventListener('click', () => {
  if (!busy) $('file-input').click();
});
$('file-input').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) choose(file, false);
  e.target.value = '';
});

document.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', (e) => {
  if (e.relatedTarget === null) document.body.classList.remove('dropping');
});
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dropping');
  if (busy) return;
  const item = [...e.dataTransfer.items].find((i) => i.kind === 'file');
  if (!item) return;
  const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
  const file = item.getAsFile();
  if (file) choose(file, Boolean(entry && entry.isDirectory));
});

// ---- the fields: what can be typed is filtered as in the window; Enter
// leads on to the call search button, and a second Enter presses it.
for (const input of document.querySelectorAll('input[data-filter]')) {
  const allowed = input.dataset.filter === 'hex' ? /^[0-9A-Fa-f]*$/ : /^[0-9]*$/;
  input.addEventListener('beforeinput', (e) => {
    if (e.inputType === 'insertText' && e.data !== null && !allowed.test(e.data)) {
      e.preventDefault();
    }
  });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      $('Button1').focus();
    }
  });
  input.addEventListener('focus', () => input.select());
}

// ---- start.
list.setBytes(encoder.encode(kHeader));
$('Edit1').focus();
$('Edit1').select();
compileEngine()
  .then((module) => {
    wasmModule = module;
    startWorker();
  })
  .catch((e) => fail('Не удалось загрузить движок: ' + e.message));
