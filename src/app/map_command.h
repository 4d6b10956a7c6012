#pragma once

namespace corvalis {

// corvalis-find map FILE [--base HEX] [--entry ...] [--entries LIST]
// [--format text|jsonl]: the code, tables and data the analysis finds.
// argv[0] is "map". Returns the exit code: 0 listed, 2 refused or failed.
int runMapCommand(int argc, char** argv);

}  // namespace corvalis
