// corvalis-find's run in this process, where a test can make the engine fail
// in ways a file on disk cannot: each failure is one line and exit code 2.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/find_run.h"
#include "image/cp1251.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using corvalis::testing::readFile;
using corvalis::testing::writeFile;

// A stream that keeps what is written to it.
class Captured {
 public:
  Captured() : file_(std::tmpfile(), &std::fclose) {}
  std::FILE* get() const { return file_.get(); }
  std::string text() const {
    std::fflush(file_.get());
    std::rewind(file_.get());
    std::string out;
    for (int c = std::fgetc(file_.get()); c != EOF; c = std::fgetc(file_.get())) {
      out.push_back(static_cast<char>(c));
    }
    return out;
  }

 private:
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
};

class FindRun : public ::testing::Test {
 protected:
  int run(const corvalis::FindArguments& args) {
    return corvalis::runFind(args, out_.get(), err_.get());
  }
  corvalis::testing::TempDir dir_;
  Captured out_;
  Captured err_;
};

TEST_F(FindRun, FailureThatIsNotTheUsersIsOneRussianLineAndExitTwo) {
  const fs::path image = dir_.path() / "rom.bin";
  writeFile(image, std::string(8, '\0'));
  const fs::path saved = dir_.path() / "list.txt";
  const corvalis::FindArguments args{
      .search = "disp16", .file = image.string(), .address = "4", .save = saved.string()};

  int code = -1;
  {
    const corvalis::CodePageOverride missing("NO-SUCH-CODE-PAGE");
    code = run(args);
  }
  EXPECT_EQ(code, 2);
  // The list was printed before the save failed; the save left nothing.
  EXPECT_EQ(out_.text(), "Указатели:\n$ 00000004  (00 00)\n");
  EXPECT_EQ(err_.text(),
            "Найдено указателей: 1\n"
            "Не удалось перевести список в кодировку Windows-1251: в системе нет такого "
            "преобразования.\n");
  EXPECT_FALSE(fs::exists(saved));
}

TEST_F(FindRun, UnknownSearchNameIsRefusedNotAssumed) {
  EXPECT_EQ(run({.search = "disp64", .file = (dir_.path() / "rom.bin").string(), .address = "4"}),
            2);
  EXPECT_EQ(out_.text(), "");
  EXPECT_EQ(err_.text(), "Неизвестный поиск «disp64».\n");
}

}  // namespace
