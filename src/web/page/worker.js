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

function postList() {
  const bytes = session.list();
  post({type: 'list', bytes}, [bytes.buffer]);
}

function mount(file, directory) {
  const FS = engine.FS;
  if (mounted) FS.unmount('/image');
  if (directory) {
    // A folder becomes a folder here too, and the engine says what it is.
    FS.mount(FS.filesystems.MEMFS, {}, '/image');
    FS.mkdir('/image/' + file.name);
  } else {
    FS.mount(FS.filesystems.WORKERFS, {files: [file]}, '/image');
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
  file(m) {
    mount(m.file, m.directory);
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
  save() {
    const bytes = session.savedList();
    post({type: 'saved', bytes}, bytes ? [bytes.buffer] : []);
  },
};

self.onmessage = async (event) => {
  try {
    await handlers[event.data.type](event.data);
  } catch (e) {
    post({type: 'failed', text: String(e && e.message ? e.message : e)});
  }
};
