// The words the user sees for every kind of failure: exceptions of any type,
// the system's reasons, and the texts with values put in.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "image/cp1251.h"
#include "image/system_reasons.h"
#include "image/texts.h"
#include "image/user_error.h"

namespace {

using corvalis::userMessageForCurrentException;

struct ThrownCase {
  std::string name;
  std::function<void()> raise;
  std::string message;
};

void PrintTo(const ThrownCase& c, std::ostream* out) {
  *out << c.name;
}

class UserMessage : public ::testing::TestWithParam<ThrownCase> {};

TEST_P(UserMessage, EveryExceptionBecomesOneRussianSentence) {
  try {
    GetParam().raise();
    FAIL() << "nothing thrown";
  } catch (...) {
    EXPECT_EQ(userMessageForCurrentException(), GetParam().message);
  }
}

const ThrownCase kThrown[] = {
    {"UserErrorKeepsItsWords", [] { throw corvalis::UserError("Файл не выбран!"); },
     "Файл не выбран!"},
    {"UserErrorGetsItsFullStop", [] { throw corvalis::UserError("Маленький файл"); },
     "Маленький файл."},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, "Не хватает памяти."},
    {"ContainerTooLarge", [] { throw std::length_error("vector::reserve"); }, "Не хватает памяти."},
    {"NoCodePageConversion",
     [] {
       const corvalis::CodePageOverride missing("NO-SUCH-CODE-PAGE");
       static_cast<void>(corvalis::utf8ToCp1251("Указатели:"));
     },
     "Не удалось перевести список в кодировку Windows-1251: в системе нет такого "
     "преобразования."},
    // The box adds no full stop after a closing parenthesis.
    {"AnyOtherStandardError", [] { throw std::runtime_error("basic_string::_M_create"); },
     "Непредвиденная ошибка, действие прервано (basic_string::_M_create)"},
    {"NotAStandardError", [] { throw 42; }, "Непредвиденная ошибка, действие прервано."},
};

INSTANTIATE_TEST_SUITE_P(Thrown, UserMessage, ::testing::ValuesIn(kThrown),
                         [](const auto& param) { return param.param.name; });

TEST(UserMessage, WithNothingThrownIsTheUnexpectedErrorNotACrash) {
  EXPECT_EQ(userMessageForCurrentException(), "Непредвиденная ошибка, действие прервано.");
}

TEST(CodePageOverride, EndsWithItsScope) {
  { const corvalis::CodePageOverride missing("NO-SUCH-CODE-PAGE"); }
  EXPECT_EQ(corvalis::utf8ToCp1251("Ё"), "\xA8");
}

// No reason the system can give reaches the user in English: every errno
// value has Russian words, the rare ones with their number.
TEST(SystemReasons, AreRussianForEveryErrorNumber) {
  auto hasLatinLetter = [](const std::string& text) {
    for (const char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return false;
  };
  for (int error = 1; error < 134; ++error) {
    EXPECT_FALSE(hasLatinLetter(corvalis::readFailureReason(error))) << error;
    EXPECT_FALSE(hasLatinLetter(corvalis::writeFailureReason(error))) << error;
  }
  EXPECT_EQ(corvalis::readFailureReason(EACCES), "нет прав на чтение");
  EXPECT_EQ(corvalis::writeFailureReason(EACCES), "нет прав на запись");
  EXPECT_EQ(corvalis::readFailureReason(EAGAIN), "файл сейчас недоступен, попробуйте ещё раз");
  EXPECT_EQ(corvalis::readFailureReason(EHWPOISON), "ошибка системы (код 133)");
}

TEST(Fill, PutsValuesInOrderAndNeverReadsMarksInsideThem) {
  using corvalis::texts::fill;
  EXPECT_EQ(fill("«{}»: {}", {"a{}b", "c"}), "«a{}b»: c");
  EXPECT_EQ(fill("{}{}", {"x"}), "x{}");  // a missing value leaves its mark
  EXPECT_EQ(fill("none", {"x"}), "none");
}

}  // namespace
