// The worker: the engine runs here, so the page keeps answering while a
// search scans. The chosen File is mounted read-only and read afresh by
// every run, as the window reads the image from disk at every search.
let engine = null;
let session = null;
let mounted = false;

const post = (message, transfer) => self.postMessage(message, transfer || []);

// The window operations the engine calls, as messages to the page.
const page = {
  fileCaption: (text) => post({type: 'caption', text}),
  depthText: (text) => post({type: 'depth', text}),
  reachText: (text) => post({type: 'reach', text}),
  progressMax: (max) => post({type: 'progressMax', max}),
  progressPosition: (position) => post({type: 'progress', position}),
  showMessage: (text) => post({type: 'message', text}),
  showError: (text) => post({type: 'error', text}),
};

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
function postRefsTable(view) {
  const error = session.refsView(view.column, view.descending, view.kinds, view.targets,
                                 view.where, view.sure);
  if (error) {
    post({type: 'refsFilterError', text: error});
    return;
  }
  const bytes = session.refsTextView().slice();
  const starts = session.refsStartsView().slice();
  post({type: 'refsTable', view, bytes, starts, shown: session.refsShown(),
        total: session.refsTotal()}, [bytes.buffer, starts.buffer]);
}

// Files up to this size are read once when chosen and kept (see
// file_reads.js); larger ones are read from the File at every run, so the
// worker does not hold two copies of a huge image.
const kKeptCopyLimit = 256 * 1024 * 1024;

async function mount(file, directory) {
  const FS = engine.FS;
  if (mounted) FS.unmount('/image');
  mounted = false;
  if (directory) {
    // A folder becomes a folder here too, and the engine says what it is.
    FS.mount(FS.filesystems.MEMFS, {}, '/image');
    FS.mkdir('/image/' + file.name);
  } else {
    let copy = null;
    if (file.size <= kKeptCopyLimit) {
      try {
        copy = new Uint8Array(await file.arrayBuffer());
      } catch {
        // Unreadable now: each run then tries the File itself and says so.
      }
    }
    FS.mount(FS.filesystems.WORKERFS, {files: [file]}, '/image');
    if (copy) FS.lookupPath('/image/' + file.name).node.copy = copy;
  }
  mounted = true;
}

const handlers = {
  async init(m) {
    engine = await CorvalisEngine({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(m.module, imports).then((instance) => receive(instance));
        return {};
      },
    });
    engine.FS.mkdir('/image');
    engine.FS.chdir('/image');  // so the file's caption is its bare name
    session = new engine.PageSession(page);
    post({type: 'ready'});
  },
  async file(m) {
    await mount(m.file, m.directory);
    session.chooseFile(m.file.name);
  },
  run(m) {
    const started = performance.now();
    const before = session.listVersion();
    const outcome = session.run(m.search, m.address, m.depth, m.reach);
    const ms = performance.now() - started;
    if (session.listVersion() !== before) postList();
    post({type: 'done', completed: outcome.completed, matches: outcome.matches, ms});
  },
  refs(m) {
    const started = performance.now();
    const outcome = session.refs(m.targets, m.kinds, m.base, m.within, m.align);
    const ms = performance.now() - started;
    postRefsTable(m.view);
    post({type: 'done', completed: outcome.completed, matches: outcome.matches, ms});
  },
  refsView(m) {
    postRefsTable(m.view);
  },
  refsExport(m) {
    const bytes = session.refsExport(m.format);
    post({type: 'exported', format: m.format, bytes}, bytes ? [bytes.buffer] : []);
  },
  spare(m) {
    spare = m.buffer;
  },
  save() {
    const bytes = session.savedList();
    post({type: 'saved', bytes}, bytes ? [bytes.buffer] : []);
  },
};

// One request at a time, in order: a run waits for the file chosen before it.
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(() => handlers[event.data.type](event.data)).catch((e) => {
    post({type: 'failed', text: String(e && e.message ? e.message : e)});
  });
};
