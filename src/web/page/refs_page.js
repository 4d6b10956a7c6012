// The references search: its fields, and a table of what it found that the
// engine sorts and filters in the worker while the page draws the rows on
// screen.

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
    // Read out as its cells, not as one run of characters.
    row.setAttribute('aria-label', cells.filter((cell) => cell !== '').join(', '));
  }
}

const refsTable = new RefsTableView($('refs-table'));
// In the engine's order of columns, not the order on screen.
const refsColumns = ['at', 'kind', 'target', 'bytes', 'insn', 'where'];
const refsView = {column: 2, descending: false};
let refsRunning = false;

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

function showRefsTable(m) {
  refsTable.setBytes(m.bytes, m.starts);
  // The order on screen, which a click on a heading changes a moment later.
  const table = $('refs-table');
  table.dataset.sort = `${refsColumns[m.view.column]} ${m.view.descending ? 'descending' : 'ascending'}`;
  $('refs-filter').removeAttribute('aria-invalid');
  $('refs-filter-error').textContent = '';
  $('refs-count').textContent = m.total > 0 ? `Показано ${m.shown} из ${m.total}` : '';
  for (const button of [$('refs-jsonl'), $('refs-csv')]) button.disabled = m.total === 0;
}

function clearRefsTable() {
  refsTable.setBytes(new Uint8Array(0), new Uint32Array([0]));
  $('refs-count').textContent = '';
  for (const button of [$('refs-jsonl'), $('refs-csv')]) button.disabled = true;
}

function onRefsMessage(m) {
  switch (m.type) {
    case 'refsTable':
      refsRunning = false;  // a run sends its table, even an empty one, as it ends
      showRefsTable(m);
      break;
    case 'refsFilterError':
      $('refs-filter').setAttribute('aria-invalid', 'true');
      $('refs-filter-error').textContent = m.text;
      break;
    case 'exported': {
      setBusy(false);
      if (m.bytes) download(m.bytes, `refs.${m.format}`);
      break;
    }
  }
}

// ---- the search.
$('refs-form').addEventListener('submit', (e) => {
  e.preventDefault();
  if (busy || !worker) return;
  setBusy(true);
  refsRunning = true;
  $('status').textContent = 'Идёт поиск…';
  worker.postMessage({
    type: 'refs',
    targets: $('refs-targets').value,
    kinds: checkedKinds('refs-kind'),
    base: $('refs-base').value,
    within: $('refs-within').value,
    align: document.querySelector('input[name="refs-align"]:checked').value,
    view: currentRefsView(),
  });
});
lockedWhileBusy.push($('refs-run'), $('refs-jsonl'), $('refs-csv'));

// Cancelling ends the worker, and the references it had found with it.
$('cancel').addEventListener('click', () => {
  if (refsRunning) clearRefsTable();
});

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

// ---- export: the rows the filters keep, as corvalis-find refs writes them.
for (const [id, format] of [['refs-jsonl', 'jsonl'], ['refs-csv', 'csv']]) {
  $(id).addEventListener('click', () => {
    if (busy || !worker || $(id).disabled) return;
    setBusy(true);
    worker.postMessage({type: 'refsExport', format});
  });
}

showSort();
clearRefsTable();
