// The first step: the image, chosen with "Выберите файл" or dropped
// anywhere on the page. The worker reads it once and keeps it.
let chosen = null;  // {file, directory}: what a fresh worker must be given again

function choose(file, directory) {
  chosen = {file, directory};
  if (worker) worker.postMessage({type: 'file', file, directory});
}
restorers.push((w) => {
  if (chosen) w.postMessage({type: 'file', ...chosen});
});
lockedWhileBusy.push($('Button2'));

Object.assign(workerMessages, {
  caption: (m) => { $('Label2').textContent = m.text; },
  // The bar shows a file being read, when it is chosen or, too large to
  // keep, at every run.
  reading: (m) => {
    $('ProgressBar1').max = 1000;
    $('ProgressBar1').value = Math.round((m.done / Math.max(1, m.total)) * 1000);
    document.body.dataset.readBytes = m.done;
  },
  // How many times the worker has read a whole file to keep it; the tests
  // read it, and readBytes, to see what was read when.
  fileRead: (m) => { document.body.dataset.fileReads = m.count; },
});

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
