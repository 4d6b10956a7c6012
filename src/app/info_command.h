#pragma once

namespace corvalis {

// corvalis-find info FILE [--layout L] [--odd FILE2]: what the file was read
// as: layout, sizes, sections or hunks, entry point, and a Mega Drive
// header's fields with its checksum checked. argv[0] is "info". Returns the
// exit code: 0, or 2 when refused.
int runInfoCommand(int argc, char** argv);

}  // namespace corvalis
