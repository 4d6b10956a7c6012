// A File the page chose can vanish or change on disk before a run reads it;
// the browser then throws from the read. Turned into an I/O error, it reaches
// the engine as a failed read, which it reports, instead of unwinding
// through it.
(function () {
  const read = WORKERFS.stream_ops.read;
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    try {
      return read(stream, buffer, offset, length, position);
    } catch (e) {
      if (e instanceof FS.ErrnoError) throw e;
      throw new FS.ErrnoError(29);  // EIO
    }
  };
})();
