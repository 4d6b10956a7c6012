// The seven searches: the window's fields and buttons, and their list,
// which only a run of one of them changes.
const kHeader = 'Указатели:';
const list = new ListView($('list'));
list.onCopied = (lines) => say(`Скопировано строк: ${lines}`);
const searchButtons = [...document.querySelectorAll('button[data-search]')];
lockedWhileBusy.push(...searchButtons, $('Button3'));

function showCount() {
  const n = list.count - 1;
  $('list-count').textContent = n > 0 ? `Строк: ${n}` : '';
}

Object.assign(workerMessages, {
  depth: (m) => { $('Edit2').value = m.text; },
  reach: (m) => { $('Edit3').value = m.text; },
  list: (m) => {
    const old = list.bytes;
    list.setBytes(m.bytes, m.starts);
    showCount();
    if (old.buffer.byteLength >= 1 << 20) {
      worker.postMessage({type: 'spare', buffer: old.buffer}, [old.buffer]);
    }
  },
  // "Point.txt" is the list the page shows, or nothing at all.
  saved: (m) => {
    setBusy(false);
    if (!m.bytes) return;  // the engine has said why
    if (m.listLength !== list.bytes.length) {
      showMessage('Список в рабочем потоке не совпадает с показанным: файл не сохранён', true);
      return;
    }
    download(m.bytes, 'Point.txt');
  },
});

// A fresh worker starts with the header alone; the page may show more.
restorers.push((w) => {
  if (list.count > 1) w.postMessage({type: 'restoreList', bytes: list.bytes.slice()});
});

for (const b of searchButtons) {
  b.addEventListener('click', () => startRun(b, {
    type: 'run',
    search: b.dataset.search,
    address: $('Edit1').value,
    depth: $('Edit2').value,
    reach: $('Edit3').value,
  }, 'Идёт поиск…'));
}

$('Button3').addEventListener('click', () => startRun($('Button3'), {type: 'save'}, ''));
$('copy').addEventListener('click', () => copyFrom(list));

// The fields: what can be typed is filtered as in the window; Enter leads
// on to the call search button, and a second Enter presses it.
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

list.setBytes(new TextEncoder().encode(kHeader));
