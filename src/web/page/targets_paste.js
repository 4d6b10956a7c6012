// A long list of targets pasted into "Цели" is kept aside as text and goes
// to the worker as it is: a text box of 100 000 lines takes the browser
// seconds to lay out. The box shows its first lines and says how many
// there are; "Очистить список" makes it a plain box again.
const kShownTargets = 200;
let pastedTargets = null;

function refsTargetsText() {
  return pastedTargets ?? $('refs-targets').value;
}

function countLines(text) {
  let n = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) ++n;
  return n;
}

function showPasted(text) {
  const box = $('refs-targets');
  pastedTargets = text;
  let end = 0;
  for (let k = 0; k < kShownTargets && end >= 0; ++k) end = text.indexOf('\n', end + 1);
  const lines = countLines(text);
  box.value = end < 0 ? text : text.slice(0, end) + `\n# … и ещё ${lines - kShownTargets} строк`;
  box.readOnly = true;
  $('refs-pasted-text').textContent = `Вставлен список из ${lines} строк; в поле видны первые.`;
  $('refs-pasted').hidden = false;
}

$('refs-targets').addEventListener('paste', (e) => {
  const text = e.clipboardData.getData('text/plain');
  if (pastedTargets !== null || countLines(text) <= kShownTargets) return;
  e.preventDefault();
  const box = $('refs-targets');
  showPasted(box.value.slice(0, box.selectionStart) + text + box.value.slice(box.selectionEnd));
});

$('refs-pasted-clear').addEventListener('click', () => {
  pastedTargets = null;
  const box = $('refs-targets');
  box.value = '';
  box.readOnly = false;
  $('refs-pasted').hidden = true;
  box.focus();
});
