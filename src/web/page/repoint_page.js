// "Перенести": a block of the image, read through the chosen layout, moved
// (or copied) to a new place, every reference to it rewritten, as
// corvalis-find repoint --layout plans it. The plan shows as a table; the
// patches and the new files, in the file's own layout (two for a pair), are
// made in the worker and handed to the browser's downloads. Nothing leaves
// the computer.
const repointDownloads = [$('repoint-ips'), $('repoint-bps'), $('repoint-image')];
let repointShown = null;  // the fields of the plan on screen, when it may be written
let repointAsked = null;

function repointFields() {
  return {
    block: $('repoint-block').value.trim(),
    dest: $('repoint-dest').value.trim(),
    copy: document.querySelector('input[name="repoint-copy"]:checked').value === 'copy',
    kinds: checkedKinds('repoint-kind'),
    base: $('repoint-base').value.trim(),
    where: checkedKinds('repoint-where'),
    skipUnsure: document.querySelector('input[name="repoint-unsure"]:checked').value === 'skip',
    force: $('repoint-force').checked,
    fill: $('repoint-fill').value.trim(),
  };
}

// The command line's text plan, one cell per column: its columns are set
// apart by two spaces or more, the bytes by one.
function showPlan(text) {
  const [head, ...rows] = text.split('\n').filter((line) => line !== '');
  const cells = (line) => line.split(/ {2,}/);
  const headRow = document.createElement('tr');
  for (const name of head ? cells(head) : []) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = name;
    headRow.appendChild(th);
  }
  $('repoint-plan').tHead.replaceChildren(headRow);
  // A fragment, not spread arguments: a plan may have more rows than a
  // call takes arguments.
  const body = document.createDocumentFragment();
  for (const line of rows) {
    const tr = document.createElement('tr');
    for (const cell of cells(line)) {
      const td = document.createElement('td');
      td.textContent = cell;
      tr.appendChild(td);
    }
    body.appendChild(tr);
  }
  $('repoint-plan').tBodies[0].replaceChildren(body);
}

function clearPlan() {
  $('repoint-plan').tHead.replaceChildren();
  $('repoint-plan').tBodies[0].replaceChildren();
  $('repoint-verdict').textContent = '';
  repointShown = null;
  for (const button of repointDownloads) button.disabled = true;
}

Object.assign(workerMessages, {
  repointPlan: (m) => {
    if (!m.plan) {  // the engine has said why
      clearPlan();
      return;
    }
    showPlan(m.plan.text);
    const verdict = $('repoint-verdict');
    verdict.textContent = [m.plan.warnings.trim(), m.plan.verdict].filter(Boolean).join('\n');
    verdict.classList.toggle('error', m.plan.refused);
    const writable = !m.plan.refused && m.plan.writable;
    repointShown = writable ? repointAsked : null;
    for (const button of repointDownloads) button.disabled = !writable;
    if (m.plan.refused) showMessage(m.plan.verdict, true);
  },
  // Said to be saved only once the bytes are handed to the browser.
  repointFile: (m) => {
    setBusy(false);
    for (const file of m.files ?? []) download(file.bytes, file.name);
  },
});

restorers.push((w) => {
  if (repointShown) w.postMessage({type: 'repointRestore', fields: repointShown});
});
lockedWhileBusy.push($('repoint-run'), ...repointDownloads);

$('repoint-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const fields = repointFields();
  if (startRun($('repoint-run'), {type: 'repoint', fields}, 'Составляется план…')) {
    repointAsked = fields;
  }
});
for (const [button, what] of [[repointDownloads[0], 'ips'], [repointDownloads[1], 'bps'],
                              [repointDownloads[2], 'image']]) {
  button.addEventListener('click', () => {
    if (!button.disabled) startRun(button, {type: 'repointDownload', what}, '');
  });
}

clearPlan();
