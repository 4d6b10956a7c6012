// How the engine's reads reach the File the page chose.
//
// Fresh memory is slow to touch in a browser (page by page, with no huge
// pages): reading 64 MiB from a File into new buffers at every run costs
// more than the search. So the worker reads the File once when it is
// chosen (small enough files only) and each run copies from that copy.
// A File is a snapshot: once the file on disk changes or goes away, the
// browser refuses to read it, so every run still asks the File for a byte
// and fails as a read from disk would.
//
// Whatever the browser throws from a read becomes an I/O error, which the
// engine reports, instead of unwinding through it.
(function () {
  const readFile = WORKERFS.stream_ops.read;
  const probe = (blob) => new FileReaderSync().readAsArrayBuffer(blob.slice(0, 1));
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    try {
      const copy = stream.node.copy;
      if (!copy) return readFile(stream, buffer, offset, length, position);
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
