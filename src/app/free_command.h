#pragma once

namespace corvalis {

// corvalis-find free FILE [options]: runs of a fill byte no reference leads
// into. argv[0] is "free". Returns the exit code: 0 found, 1 none, 2 refused.
int runFreeCommand(int argc, char** argv);

}  // namespace corvalis
