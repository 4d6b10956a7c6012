#pragma once

namespace corvalis {

// corvalis-find repoint FILE BLOCK DEST [options]: moves a block, rewrites
// the references into it, writes a patch or a new image. argv[0] is
// "repoint". Returns the exit code: 0 written or a dry run, 2 refused.
int runRepointCommand(int argc, char** argv);

}  // namespace corvalis
