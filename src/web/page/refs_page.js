// The references search: its fields, and a table of what it found that the
// engine sorts and filters in the worker while the page draws the rows on
// screen. Only a run of this search changes the table.

// A list view whose lines are tab-separated cells, laid out as a table.
class RefsTableView extends ListView {
  fillRow(row, i) {
    const cells = this.line(i).split('\t');
    if (row.childElementCount !== cells.length) {
      row.textContent = '';
      for (let k = 0; k < cells.length; ++k) {
        const cell = document.createElement('span');
        cell.className = 'cell';
        row.appendChild(cell);
      }
    }
    // A cell too narrow for its text (a long instruction) shows it whole on hover.
    for (let k = 0; k < cells.length; ++k) {
      row.children[k].textContent = cells[k];
      row.children[k].title = cells[k].length > 24 ? cells[k] : '';
    }
  }
}

const refsTable = new RefsTableView($('refs-table'));
refsTable.onCopied = (lines) => say(`Скопировано строк: ${lines}`);
// In the engine's order of columns, not the order on screen.
const refsColumns = ['at', 'kind', 'target', 'bytes', 'insn', 'where'];
const refsView = {column: 2, descending: false};
const refsExports = [$('refs-jsonl'), $('refs-csv')];
// The request of the run whose references the table holds, which a fresh
// worker repeats to hold them too; null when the table holds none.
let refsShown = null;
let refsAsked = null;  // the request of the run under way

const checkedKinds = (name) => [...document.querySelectorAll(`input[name="${name}"]:checked`)]
    .map((box) => box.value).join(',');

function currentRefsView() {
  return {
    ...refsView,
    kinds: checkedKinds('refs-show'),
    targets: $('refs-filter').value,
    where: checkedKinds('refs-where'),
    sure: $('refs-sure').checked,
  };
}

// A completed run may find nothing: its exports are then the command
// line's for no references (the CSV header), so they stay enabled.
function showRefsTable(m) {
  refsTable.setBytes(m.bytes, m.starts);
  // The order on screen, which a click on a heading changes a moment later.
  const table = $('refs-table');
  table.dataset.sort = `${refsColumns[m.view.column]} ${m.view.descending ? 'descending' : 'ascending'}`;
  $('refs-filter').removeAttribute('aria-invalid');
  $('refs-filter-error').textContent = '';
  $('refs-count').textContent = m.total > 0 ? `Показано ${m.shown} из ${m.total}` : '';
  refsTable.total = m.total;
  $('refs-wide').classList.toggle('with-file', Boolean(m.fileAt));
}

function clearRefsTable() {
  refsTable.setBytes(new Uint8Array(0), new Uint32Array([0]));
  refsTable.total = 0;
  refsShown = null;
  $('refs-count').textContent = '';
  for (const button of refsExports) button.disabled = true;
}

Object.assign(workerMessages, {
  refsTable: (m) => {
    showRefsTable(m);
    if (m.run) {  // a run's table, even an empty one, comes as it ends
      refsShown = m.run.completed ? refsAsked : null;
      for (const button of refsExports) button.disabled = !m.run.completed;
    }
  },
  refsFilterError: (m) => {
    $('refs-filter').setAttribute('aria-invalid', 'true');
    $('refs-filter-error').textContent = m.text;
  },
  // A fresh worker found again what the table shows, or the file has
  // changed since and the table no longer stands for it.
  refsRestored: (m) => {
    if (m.total === refsTable.total) return;
    clearRefsTable();
    showMessage('Ссылки прежнего поиска не удалось восстановить: файл изменился', true);
  },
  // The rows the table keeps, as corvalis-find refs writes them, or nothing.
  exported: (m) => {
    setBusy(false);
    if (!m.bytes) return;  // the engine has said why
    if (m.rows !== refsTable.count) {
      showMessage('Ссылки в рабочем потоке не совпадают с показанными: файл не сохранён', true);
      return;
    }
    download(m.bytes, `refs.${m.format}`);
  },
});

restorers.push((w) => {
  if (refsShown) w.postMessage({type: 'refsRestore', request: refsShown, view: currentRefsView()});
});

// ---- the search.
$('refs-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const request = {
    type: 'refs',
    targets: refsTargetsText(),
    kinds: checkedKinds('refs-kind'),
    base: $('refs-base').value,
    within: $('refs-within').value,
    align: document.querySelector('input[name="refs-align"]:checked').value,
  };
  if (startRun($('refs-run'), {...request, view: currentRefsView()}, 'Идёт поиск…')) {
    refsAsked = request;
  }
});
lockedWhileBusy.push($('refs-run'), ...refsExports);

// ---- sorting and filtering: asked of the worker, which sends the rows.
function askView() {
  if (worker) worker.postMessage({type: 'refsView', view: currentRefsView()});
}

// The headings are buttons; the one sorted by says so, in its mark and to a
// screen reader.
function showSort() {
  document.querySelectorAll('#refs-head button').forEach((button) => {
    const sorted = refsColumns.indexOf(button.dataset.column) === refsView.column;
    button.dataset.sorted = sorted ? (refsView.descending ? '▼' : '▲') : '';
    const said = refsView.descending ? 'по убыванию' : 'по возрастанию';
    button.setAttribute('aria-label', button.textContent + (sorted ? `, сортировка ${said}` : ''));
  });
}

document.querySelectorAll('#refs-head button').forEach((button) => {
  button.addEventListener('click', () => {
    const column = refsColumns.indexOf(button.dataset.column);
    refsView.descending = column === refsView.column ? !refsView.descending : false;
    refsView.column = column;
    showSort();
    askView();
  });
});

for (const box of document.querySelectorAll('input[name="refs-show"], input[name="refs-where"]')) {
  box.addEventListener('change', askView);
}
$('refs-sure').addEventListener('change', askView);
// The target filter applies as typing pauses, or at once on Enter.
let filterTimer = 0;
$('refs-filter').addEventListener('input', () => {
  clearTimeout(filterTimer);
  filterTimer = setTimeout(askView, 250);
});
$('refs-filter').addEventListener('keydown', (e) => {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  clearTimeout(filterTimer);
  askView();
});

// ---- export and copy: the rows the filters keep.
for (const [button, format] of [[refsExports[0], 'jsonl'], [refsExports[1], 'csv']]) {
  button.addEventListener('click', () => {
    if (!button.disabled) startRun(button, {type: 'refsExport', format}, '');
  });
}
$('refs-copy').addEventListener('click', () => copyFrom(refsTable));

showSort();
clearRefsTable();
