// The worker: the engine runs here, so the page keeps answering while a
// search scans. The chosen File is read once and kept (up to a limit);
// larger ones are read from the File at every run.
let engine = null;
let session = null;
let mounted = false;
let keepLimit = 256 * 1024 * 1024;
let muted = false;  // while a fresh worker repeats a run the page already shows

const post = (message, transfer) => self.postMessage(message, transfer || []);
const heard = (message) => {
  if (!muted) post(message);
};

// The window operations the engine calls, as messages to the page.
const page = {
  fileCaption: (text) => post({type: 'caption', text}),
  depthText: (text) => post({type: 'depth', text}),
  reachText: (text) => post({type: 'reach', text}),
  progressMax: (max) => heard({type: 'progressMax', max}),
  progressPosition: (position) => heard({type: 'progress', position}),
  showMessage: (text) => heard({type: 'message', text}),
  showError: (text) => heard({type: 'error', text}),
};

// The bar while a file is read: at most about a hundred steps.
function readingReporter(total) {
  let shown = -1;
  return (done) => {
    const step = Math.floor((done / Math.max(1, total)) * 100);
    if (step === shown || muted) return;
    shown = step;
    post({type: 'reading', done, total});
  };
}
// file_reads.js calls it as it streams a file too large to keep.
self.onImageRead = null;

// A list of millions of lines is tens of MiB, and fresh memory is slow to
// touch: the page hands back the buffer of the list it replaced, and the
// next list is copied into it when it fits.
let spare = null;

function postList() {
  const view = session.listView();  // valid until the engine runs again
  let bytes;
  if (spare && spare.byteLength >= view.length) {
    bytes = new Uint8Array(spare, 0, view.length);
  } else {
    bytes = new Uint8Array(view.length);
  }
  spare = null;
  bytes.set(view);
  // Found by the engine in one pass, which is many times faster than the
  // page's script and keeps its main thread free.
  const starts = session.lineStartsView().slice();
  post({type: 'list', bytes, starts}, [bytes.buffer, starts.buffer]);
}

// The references table as the page's view asks for it: sorted and
// filtered by the engine, sent as lines of tab-separated cells.
function postRefsTable(view, run) {
  const error = session.refsView(view.column, view.descending, view.kinds, view.targets,
                                 view.where, view.sure);
  if (error) {
    post({type: 'refsFilterError', text: error});
    if (!run) return;
  }
  const bytes = session.refsTextView().slice();
  const starts = session.refsStartsView().slice();
  post({type: 'refsTable', view, bytes, starts, shown: session.refsShown(),
        total: session.refsTotal(), fileAt: session.refsFileAt(), run},
       [bytes.buffer, starts.buffer]);
}

// The copy of the file kept, and the File it was read from: a File chosen
// again with the same name, size and modification time is the same file,
// and is not read again.
let kept = null;  // {name, size, lastModified, bytes}
let reads = 0;

async function readWhole(file) {
  const bytes = new Uint8Array(file.size);
  const report = readingReporter(file.size);
  const kPiece = 16 * 1024 * 1024;
  for (let at = 0; at < file.size; at += kPiece) {
    bytes.set(new Uint8Array(await file.slice(at, at + kPiece).arrayBuffer()), at);
    report(Math.min(file.size, at + kPiece));
  }
  post({type: 'fileRead', count: ++reads});
  return bytes;
}

const sameFile = (a, b) => a && a.name === b.name && a.size === b.size &&
                           a.lastModified === b.lastModified;

// The second file of a pair, mounted beside the first; never kept, so it
// is read from the File at every run.
let oddFile = null;

async function mount(file, directory) {
  const FS = engine.FS;
  if (mounted) FS.unmount('/image');
  mounted = false;
  if (directory) {
    // A folder becomes a folder here too, and the engine says what it is.
    FS.mount(FS.filesystems.MEMFS, {}, '/image');
    FS.mkdir('/image/' + file.name);
  } else {
    if (file.size > keepLimit) {
      kept = null;
    } else if (!sameFile(kept, file)) {
      kept = null;
      try {
        kept = {name: file.name, size: file.size, lastModified: file.lastModified,
                bytes: await readWhole(file)};
      } catch {
        // Unreadable now: each run then tries the File itself and says so.
      }
    }
    FS.mount(FS.filesystems.WORKERFS, {files: oddFile ? [file, oddFile] : [file]}, '/image');
    const node = FS.lookupPath('/image/' + file.name).node;
    if (kept) node.copy = kept.bytes;
    else streamed = file;
  }
  mounted = true;
}

// A file not kept is read by the run itself: its bar starts afresh.
let streamed = null;
function readingStreamed() {
  self.onImageRead = streamed ? readingReporter(streamed.size) : null;
}

let mountedFile = null;
let layoutAsked = 'auto';

// The layout the references search reads the file with, said to the page
// as corvalis-find says it on stderr.
async function chooseLayout(layout, odd) {
  layoutAsked = layout;
  if (odd && mountedFile && odd.name === mountedFile.name) {
    post({type: 'layout', line: '', note: '',
          error: `Второй файл пары «${odd.name}» называется так же, как первый: переименуйте один из них`});
    return;
  }
  // A File sent again arrives as a copy: the same file is known by its marks.
  if (!(odd ? sameFile(oddFile, odd) : !oddFile)) {
    oddFile = odd || null;
    if (mountedFile) {
      await mount(mountedFile, false);
      session.chooseFile(mountedFile.name);
    }
  }
  if (!mountedFile) return;  // told again once a file is chosen
  const said = session.setLayout(layout, oddFile ? oddFile.name : '');
  post({type: 'layout', line: said.line, note: said.note, error: said.error});
}

function runRefs(m) {
  readingStreamed();
  return session.refs(m.targets, m.kinds, m.base, m.within, m.align);
}

const handlers = {
  async init(m) {
    keepLimit = m.keepLimit;
    engine = await CorvalisEngine({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(m.module, imports).then((instance) => receive(instance));
        return {};
      },
    });
    engine.FS.mkdir('/image');
    engine.FS.chdir('/image');  // so the file's caption is its bare name
    session = new engine.PageSession(page);
  },
  settle() {
    post({type: 'settled'});
  },
  async file(m) {
    streamed = null;
    mountedFile = m.directory ? null : m.file;
    await mount(m.file, m.directory);
    session.chooseFile(m.file.name);
    if (mountedFile) await chooseLayout(layoutAsked, oddFile);
  },
  async layout(m) {
    await chooseLayout(m.layout, m.odd);
  },
  repoint(m) {
    const started = performance.now();
    readingStreamed();
    const plan = session.repoint(m.fields);
    post({type: 'repointPlan', plan});
    post({type: 'done', completed: Boolean(plan), matches: 0, ms: performance.now() - started});
  },
  // The plan the page shows, made again by a fresh worker, silently.
  repointRestore(m) {
    muted = true;
    try {
      session.repoint(m.fields);
    } finally {
      muted = false;
    }
  },
  repointDownload(m) {
    // One file, or two for a pair, each named after the file it replaces.
    const files = session.repointDownload(m.what);
    post({type: 'repointFile', what: m.what, files},
         files ? files.map((file) => file.bytes.buffer) : []);
  },
  run(m) {
    const started = performance.now();
    const before = session.listVersion();
    readingStreamed();
    const outcome = session.run(m.search, m.address, m.depth, m.reach);
    const ms = performance.now() - started;
    if (session.listVersion() !== before) postList();
    post({type: 'done', completed: outcome.completed, matches: outcome.matches, ms});
  },
  restoreList(m) {
    session.restoreList(new TextDecoder().decode(m.bytes));
  },
  refs(m) {
    const started = performance.now();
    const outcome = runRefs(m);
    const ms = performance.now() - started;
    postRefsTable(m.view, {completed: outcome.completed});
    post({type: 'done', completed: outcome.completed, matches: outcome.matches, ms});
  },
  // The run whose table the page shows, once more and silently, so that
  // sorting and exports go on from where they were.
  refsRestore(m) {
    muted = true;
    try {
      runRefs(m.request);
      session.refsView(m.view.column, m.view.descending, m.view.kinds, m.view.targets,
                       m.view.where, m.view.sure);
    } finally {
      muted = false;
    }
    post({type: 'refsRestored', total: session.refsTotal()});
  },
  refsView(m) {
    postRefsTable(m.view);
  },
  refsExport(m) {
    const bytes = session.refsExport(m.format);
    post({type: 'exported', format: m.format, bytes, rows: session.refsShown()},
         bytes ? [bytes.buffer] : []);
  },
  spare(m) {
    spare = m.buffer;
  },
  save() {
    const bytes = session.savedList();
    post({type: 'saved', bytes, listLength: session.listView().length},
         bytes ? [bytes.buffer] : []);
  },
};

// One request at a time, in order: a run waits for the file chosen before it.
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(() => handlers[event.data.type](event.data)).catch((e) => {
    post({type: 'failed', text: String(e && e.message ? e.message : e)});
  });
};
