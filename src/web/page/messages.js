// Messages: modal, one at a time, in the order the engine gave them.
const $ = (id) => document.getElementById(id);
const messageDialog = $('message');
const messageQueue = [];

function showMessage(text, error) {
  messageQueue.push({text, error});
  if (!messageDialog.open) nextMessage();
}

function nextMessage() {
  const m = messageQueue.shift();
  if (!m) return;
  $('message-text').textContent = m.text;
  messageDialog.classList.toggle('error', m.error);
  messageDialog.showModal();
  $('message-ok').focus();
}

// The next message shows as this one closes, by OK or Escape.
function closeMessage(event) {
  event.preventDefault();
  messageDialog.close();
  nextMessage();
}
$('message-ok').addEventListener('click', closeMessage);
messageDialog.addEventListener('cancel', closeMessage);

// The line beside the progress bar: how a run ended, what a copy took.
function say(text) {
  $('status').textContent = text;
}
