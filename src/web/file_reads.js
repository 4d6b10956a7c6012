// How the engine's reads reach the File the page chose.
//
// Fresh memory is slow to touch in a browser (page by page, with no huge
// pages): reading 64 MiB from a File into new buffers at every run costs
// more than the search. So the worker reads the File once when it is
// chosen (small enough files only) and each run copies from that copy.
// A File is a snapshot: once the file's size or modification time on disk
// differ from the snapshot's, or the file is gone, the browser refuses to
// read it. So every run asks the File for one byte, which checks just that,
// and fails as a read from disk would.
//
// A file too large to keep is read from the File at every run, in the
// engine's pieces, each of which moves the page's bar (self.onImageRead).
//
// Whatever the browser throws from a read becomes an I/O error, which the
// engine reports, instead of unwinding through it.
(function () {
  const readFile = WORKERFS.stream_ops.read;
  const probe = (blob) => new FileReaderSync().readAsArrayBuffer(blob.slice(0, 1));
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    try {
      const copy = stream.node.copy;
      if (!copy) {
        const read = readFile(stream, buffer, offset, length, position);
        if (self.onImageRead) self.onImageRead(position + read);
        return read;
      }
      probe(stream.node.contents);
      if (position >= copy.length) return 0;
      const piece = copy.subarray(position, Math.min(copy.length, position + length));
      buffer.set(piece, offset);
      return piece.length;
    } catch (e) {
      if (e instanceof FS.ErrnoError) throw e;
      throw new FS.ErrnoError(29);  // EIO
    }
  };
})();
