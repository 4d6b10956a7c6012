// The layout the references search reads the file with, as corvalis-find
// refs --layout: found on open, named beside the file's name with its
// reason, and open to override. A pair takes a second file, the odd bytes.
let layoutChosen = {layout: 'auto', odd: null};

function askLayout() {
  if (worker) worker.postMessage({type: 'layout', ...layoutChosen});
}
restorers.push((w) => {
  if (layoutChosen.layout !== 'auto' || layoutChosen.odd) w.postMessage({type: 'layout', ...layoutChosen});
});
lockedWhileBusy.push($('odd-button'));

function showOddChoice() {
  const wanted = layoutChosen.layout === 'pair' || layoutChosen.odd !== null;
  $('odd-button').hidden = !wanted;
  $('odd-name').textContent = layoutChosen.odd ? layoutChosen.odd.name : '';
}

Object.assign(workerMessages, {
  // The line corvalis-find prints on stderr: what was chosen and why, why a
  // likely format was not taken, or why the file cannot be read so.
  layout: (m) => {
    const line = $('layout-line');
    line.textContent = m.error || [m.note, m.line].filter(Boolean).join('; ') ||
                       (layoutChosen.layout === 'raw' ? '' : 'Файл как есть');
    line.classList.toggle('error', Boolean(m.error));
  },
});

$('layout').addEventListener('change', () => {
  if (busy) {
    $('layout').value = layoutChosen.layout;
    return;
  }
  layoutChosen.layout = $('layout').value;
  // Another layout has no second file: it would make the run a pair again.
  if (layoutChosen.layout !== 'pair' && layoutChosen.layout !== 'auto') layoutChosen.odd = null;
  showOddChoice();
  askLayout();
});
$('odd-button').addEventListener('click', () => {
  if (!busy) $('odd-input').click();
});
$('odd-input').addEventListener('change', (e) => {
  const file = e.target.files[0];
  e.target.value = '';
  if (!file) return;
  layoutChosen.odd = file;
  showOddChoice();
  askLayout();
});

showOddChoice();
