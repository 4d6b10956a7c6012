/*
 * Turns errno values into the user's words in two layers. The read and write functions first
 * settle the codes whose meaning depends on the direction, then pass the rest to commonReason, and
 * reasonOrCode makes sure that some text comes back for every code.
 */
#include "system_reasons.h"

#include <cerrno>

#include "texts.h"

namespace corvalis {

namespace {

// Reasons that read the same whether the file was being read or written;
// empty for those that differ or that have no words of their own.
std::string_view commonReason(int error) {
  switch (error) {
    case EISDIR:
      return texts::kIsAFolder;
    case ENOTDIR:
      return texts::kPathPartNotAFolder;
    case ENAMETOOLONG:
      return texts::kNameTooLong;
    case ELOOP:
      return texts::kTooManyLinks;
    case EIO:
      return texts::kInputOutputError;
    case ENOMEM:
      return texts::kOutOfMemoryReason;
    case EROFS:
      return texts::kReadOnlyDisk;
    case ENOSPC:
    case EDQUOT:
      return texts::kDiskFull;
    case EFBIG:
    case EOVERFLOW:
      return texts::kFileTooLargeForSystem;
    case EMFILE:
    case ENFILE:
      return texts::kTooManyOpenFiles;
    case EBUSY:
    case ETXTBSY:
      return texts::kBusy;
    case EAGAIN:
    case EINTR:
      return texts::kTryAgain;
    case ESTALE:
      return texts::kStaleFile;
    case ETIMEDOUT:
      return texts::kTimedOut;
    case ENXIO:
    case ENODEV:
      return texts::kNoDevice;
    default:
      // Empty tells reasonOrCode to fall back to the number.
      return {};
  }
}

std::string reasonOrCode(std::string_view reason, int error) {
  if (!reason.empty()) return std::string(reason);
  // Keeps an unlisted error identifiable: 200 gives "ошибка системы (код 200)".
  return texts::fill(texts::kOtherSystemError, {std::to_string(error)});
}

}  // namespace

std::string readFailureReason(int error) {
  switch (error) {
    // For a read the missing thing is reported as the file; writeFailureReason blames the folder,
    // since a save creates the file itself.
    case ENOENT:
      return std::string(texts::kNoSuchFile);
    case EACCES:
    case EPERM:
      return std::string(texts::kNoReadPermission);
    default:
      return reasonOrCode(commonReason(error), error);
  }
}

std::string writeFailureReason(int error) {
  switch (error) {
    case ENOENT:
      return std::string(texts::kNoSuchFolder);
    case EACCES:
    case EPERM:
      return std::string(texts::kNoWritePermission);
    default:
      return reasonOrCode(commonReason(error), error);
  }
}

}  // namespace corvalis
