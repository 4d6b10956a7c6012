#pragma once

namespace corvalis {

// corvalis-find refs FILE TARGET... [options]: every reference to the
// targets, in text, JSON lines or CSV. argv[0] is "refs". Returns the exit
// code: 0 found, 1 none, 2 refused or failed.
int runRefsCommand(int argc, char** argv);

}  // namespace corvalis
