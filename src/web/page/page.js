// The page's frame: the engine in a worker, one run at a time, and a
// fresh worker after a cancel that holds again what the page shows.
//
// Each part of the page (the file, the pointer list, the references) adds
// its own handlers of the worker's messages to `workerMessages`, what a
// fresh worker must be told to `restorers`, and the controls a run locks
// to `lockedWhileBusy`; a new part is one more file of that kind.
const workerMessages = {};
const restorers = [];
const lockedWhileBusy = [];
const kCancelled = 'Поиск отменён, прежние результаты сохранены';
// A test may lower the size of the files the worker keeps (?keep=BYTES).
const keepLimit = Number(new URLSearchParams(location.search).get('keep')) || 256 * 1024 * 1024;

let worker = null;
let wasmModule = null;
let busy = false;
let runButton = null;  // what started the run under way, for the focus after a cancel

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

// The worker answers requests in order, so the restorers' requests are
// done before any the user makes next; "settled" says they are.
function startWorker() {
  document.body.dataset.ready = 'false';
  worker = new Worker(workerUrl);
  worker.onmessage = (event) => {
    const handler = workerMessages[event.data.type];
    if (handler) handler(event.data);
  };
  worker.onerror = (event) => fail(event.message || 'ошибка в рабочем потоке');
  worker.postMessage({type: 'init', module: wasmModule, keepLimit});
  for (const restore of restorers) restore(worker);
  worker.postMessage({type: 'settle'});
}

function fail(text) {
  setBusy(false);
  showMessage(text, true);
}

// Buttons stay focusable while a run works, so the focus is not lost.
function setBusy(on, button = null) {
  busy = on;
  runButton = on ? button : null;
  for (const b of lockedWhileBusy) b.setAttribute('aria-disabled', on);
  $('cancel').disabled = !on;
  document.body.dataset.busy = on;
}

// Starts a request that locks the page until the worker answers it.
function startRun(button, message, statusText) {
  if (busy || !worker) return false;
  setBusy(true, button);
  if (statusText) say(statusText);
  worker.postMessage(message);
  return true;
}

// A run cannot be stopped from inside, so cancelling ends the worker and
// starts a fresh one, which the restorers give back the file, the list and
// the table as the page shows them.
$('cancel').addEventListener('click', cancelRun);
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && busy && !messageDialog.open) cancelRun();
});

function cancelRun() {
  if (!busy) return;
  const button = runButton;
  worker.terminate();
  $('ProgressBar1').value = 0;
  setBusy(false);
  say(kCancelled);
  startWorker();
  (button || $('Button2')).focus();
}

Object.assign(workerMessages, {
  settled: () => { document.body.dataset.ready = 'true'; },
  progressMax: (m) => {
    $('ProgressBar1').max = Math.max(1, m.max);
    $('ProgressBar1').value = 0;
  },
  progress: (m) => { $('ProgressBar1').value = m.position; },
  message: (m) => showMessage(m.text, false),
  error: (m) => showMessage(m.text, true),
  done: (m) => {
    setBusy(false);
    $('status').dataset.shownAt = performance.now();
    $('status').dataset.runMs = m.ms.toFixed(1);
    say(m.completed ? `Поиск занял ${(m.ms / 1000).toFixed(2).replace('.', ',')} с` : '');
  },
  failed: (m) => fail(m.text),
});

// Hands a file to the browser's downloads; only then is it said to be saved.
function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  showMessage('Файл сохранён: ' + name, false);
}

// "Копировать": the selected lines of a list, or all of them. The copy
// event goes wherever the page's text selection is, so it is caught on
// its way down instead of in the list.
function copyFrom(view) {
  const text = view.selectedText();
  const put = (e) => {
    e.clipboardData.setData('text/plain', text);
    e.preventDefault();
  };
  document.addEventListener('copy', put, {capture: true});
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } finally {
    document.removeEventListener('copy', put, {capture: true});
  }
  say(copied ? `Скопировано строк: ${view.selectedCount()}` : 'Не удалось скопировать');
}

function start() {
  compileEngine()
    .then((module) => {
      wasmModule = module;
      startWorker();
    })
    .catch((e) => fail('Не удалось загрузить движок: ' + e.message));
}
