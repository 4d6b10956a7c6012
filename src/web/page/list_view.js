// The result list: UTF-8 bytes with LF between lines, shown a screenful at
// a time so a list of millions of lines scrolls as fast as a short one.
// Browsers cap an element's height (Chromium near 33 million pixels), so a
// list taller than kMaxHeight scrolls by proportion instead of by pixel.
// Lines are selected like a list box's items and copied as text.
class ListView {
  constructor(element) {
    this.element = element;
    this.rows = element.querySelector('.list-rows');
    this.spacer = element.querySelector('.list-spacer');
    this.lineHeight = 18;
    this.kMaxHeight = 8000000;
    this.decoder = new TextDecoder();
    this.bytes = new Uint8Array(0);
    this.starts = new Uint32Array([0]);
    this.count = 1;
    this.active = 0;
    this.anchor = 0;
    this.selFrom = -1;  // selected lines selFrom..selTo, none when -1
    this.selTo = -1;
    this.pool = [];
    // Each list names its own active row, so a screen reader in one list
    // never hears the other's.
    this.activeId = element.id + '-active';
    this.onCopied = null;  // told how many lines a copy took
    element.addEventListener('scroll', () => this.render());
    new ResizeObserver(() => this.render()).observe(element);
    element.addEventListener('keydown', (e) => this.onKey(e));
    element.addEventListener('mousedown', (e) => this.onMouse(e));
    element.addEventListener('copy', (e) => this.onCopy(e));
  }

  // `starts`, when given, holds where each line starts and, last, the
  // length plus one; else the lines are found here.
  setBytes(bytes, starts) {
    this.bytes = bytes;
    if (!starts) {
      const found = [0];
      for (let i = bytes.indexOf(10); i >= 0; i = bytes.indexOf(10, i + 1)) found.push(i + 1);
      found.push(bytes.length + 1);
      starts = Uint32Array.from(found);
    }
    const n = starts.length - 1;
    this.starts = starts;
    this.count = n;
    this.active = 0;
    this.anchor = 0;
    this.selFrom = this.selTo = -1;
    this.element.scrollTop = 0;
    this.render();
  }

  line(i) {
    return this.decoder.decode(this.bytes.subarray(this.starts[i], this.starts[i + 1] - 1));
  }

  // Text of lines from..to, LF between them.
  text(from, to) {
    return this.decoder.decode(this.bytes.subarray(this.starts[from], this.starts[to + 1] - 1));
  }

  selectedText() {
    if (this.selFrom < 0) return this.text(0, this.count - 1);
    return this.text(this.selFrom, this.selTo);
  }

  // How many lines selectedText() holds.
  selectedCount() {
    return this.selFrom < 0 ? this.count : this.selTo - this.selFrom + 1;
  }

  visibleLines() {
    return Math.max(1, Math.floor(this.element.clientHeight / this.lineHeight));
  }

  totalHeight() {
    return Math.min(this.count * this.lineHeight, this.kMaxHeight);
  }

  firstShown() {
    const scrollable = this.totalHeight() - this.element.clientHeight;
    if (scrollable <= 0) return {first: 0, shift: 0};
    if (this.count * this.lineHeight <= this.kMaxHeight) {
      const top = this.element.scrollTop;
      const first = Math.floor(top / this.lineHeight);
      return {first, shift: top - first * this.lineHeight};
    }
    const last = Math.max(0, this.count - this.visibleLines());
    return {first: Math.round((this.element.scrollTop / scrollable) * last), shift: 0};
  }

  scrollToLine(i) {
    const {first} = this.firstShown();
    const shown = this.visibleLines();
    if (i >= first && i < first + shown) return;
    const target = i < first ? i : i - shown + 1;
    const scrollable = this.totalHeight() - this.element.clientHeight;
    if (this.count * this.lineHeight <= this.kMaxHeight) {
      this.element.scrollTop = target * this.lineHeight;
    } else {
      const last = Math.max(1, this.count - shown);
      this.element.scrollTop = Math.ceil((target / last) * scrollable);
    }
  }

  render() {
    this.spacer.style.height = Math.max(0, this.totalHeight() - this.element.clientHeight) + 'px';
    const {first, shift} = this.firstShown();
    const n = Math.min(this.count - first, this.visibleLines() + 1);
    while (this.pool.length < n) {
      const row = document.createElement('div');
      row.className = 'list-row';
      row.setAttribute('role', 'option');
      this.rows.appendChild(row);
      this.pool.push(row);
    }
    this.rows.style.transform = `translateY(${-shift}px)`;
    for (let k = 0; k < this.pool.length; ++k) {
      const row = this.pool[k];
      if (k >= n) {
        row.hidden = true;
        row.removeAttribute('id');
        continue;
      }
      const i = first + k;
      row.hidden = false;
      this.fillRow(row, i);
      row.dataset.line = i;
      row.setAttribute('aria-posinset', i + 1);
      row.setAttribute('aria-setsize', this.count);
      row.setAttribute('aria-selected', this.selFrom >= 0 && i >= this.selFrom && i <= this.selTo);
      row.classList.toggle('active', i === this.active);
      if (i === this.active) row.id = this.activeId;
      else row.removeAttribute('id');
    }
    if (this.active >= first && this.active < first + n) {
      this.element.setAttribute('aria-activedescendant', this.activeId);
    } else {
      this.element.removeAttribute('aria-activedescendant');
    }
  }

  // Puts line i into a row; a table view lays it out in cells.
  fillRow(row, i) {
    row.textContent = this.line(i);
  }

  moveTo(i, extend) {
    this.active = Math.max(0, Math.min(this.count - 1, i));
    if (!extend) this.anchor = this.active;
    this.selFrom = Math.min(this.anchor, this.active);
    this.selTo = Math.max(this.anchor, this.active);
    this.scrollToLine(this.active);
    this.render();
  }

  onKey(e) {
    const page = this.visibleLines();
    const steps = {ArrowUp: -1, ArrowDown: 1, PageUp: -page, PageDown: page};
    if (e.key in steps) {
      this.moveTo(this.active + steps[e.key], e.shiftKey);
    } else if (e.key === 'Home') {
      this.moveTo(0, e.shiftKey);
    } else if (e.key === 'End') {
      this.moveTo(this.count - 1, e.shiftKey);
    } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'a') {
      this.anchor = 0;
      this.selFrom = 0;
      this.selTo = this.count - 1;
      this.render();
    } else {
      return;
    }
    e.preventDefault();
  }

  // The list selects lines itself: the browser's own text selection would
  // stay painted on rows that scrolling fills with other lines.
  onMouse(e) {
    const row = e.target.closest('.list-row');
    if (!row) return;
    e.preventDefault();
    this.element.focus({preventScroll: true});
    this.moveTo(Number(row.dataset.line), e.shiftKey);
  }

  onCopy(e) {
    e.clipboardData.setData('text/plain', this.selectedText());
    e.preventDefault();
    if (this.onCopied) this.onCopied(this.selectedCount());
  }
}
