/*
 * Starts the built program with posix_spawn, waits for it and returns its exit code with what it
 * printed. Output goes to files rather than pipes, so the child cannot block on a full pipe while
 * the parent waits. The file names in the scratch folder are fixed, so two runs must not share one
 * folder at the same time.
 */
#include "find_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace corvalis::testing {

namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

FindRun runCorvalisFind(const std::vector<std::string>& args,
                        const std::filesystem::path& scratch) {
  const std::filesystem::path outPath = scratch / "find.stdout";
  const std::filesystem::path errPath = scratch / "find.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> argv = {CORVALIS_FIND_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into argv's strings, so argv must stay unchanged until the spawn; the null
  // after them ends the list.
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  FindRun result;
  pid_t pid = 0;
  if (posix_spawn(&pid, CORVALIS_FIND_PATH, &actions, nullptr, raw.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

}  // namespace corvalis::testing
