#include "base/HandleStream.h"

#include "base/SystemError.h"

#include <algorithm>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The text of the last error, keeping the error code for the caller.
std::string LastErrorText() {
  const int32_t code = LastOSError();
  std::string text = OSErrorText(code);
  if (text.empty())
    text = "error " + std::to_string(code);
  SetLastOSError(code);
  return text;
}

}  // namespace

TNativeHandle InvalidNativeHandle() {
#ifdef _WIN32
  return INVALID_HANDLE_VALUE;
#else
  return -1;
#endif
}

#ifdef _WIN32

int64_t THandleStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    if (!ReadFile(FHandle, p + done, want, &got, nullptr) || got == 0)
      break;
    done += got;
  }
  return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    if (!WriteFile(FHandle, p + done, want, &put, nullptr) || put == 0)
      break;
    done += put;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  const DWORD how = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                    : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                       : FILE_END;
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(FHandle, distance, &result, how))
    throw EStreamError("seek to offset " + std::to_string(offset) + " failed: " + LastErrorText());
  return result.QuadPart;
}

void THandleStream::SetSize(int64_t newSize) {
  const int64_t pos = Position();
  Seek(newSize, TSeekOrigin::soBeginning);
  if (!SetEndOfFile(FHandle))
    throw EStreamError("cannot set the file size: " + LastErrorText());
  if (pos < newSize)
    Seek(pos, TSeekOrigin::soBeginning);
}

TFileStream::TFileStream(const std::filesystem::path& fileName, uint32_t mode)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(fileName) {
  DWORD access, share, disposition;
  if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  } else {
    switch (mode & 3) {
      case fmOpenWrite: access = GENERIC_WRITE; break;
      case fmOpenReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
      default: access = GENERIC_READ; break;
    }
    disposition = OPEN_EXISTING;
  }
  switch (mode & 0xF0) {
    case fmShareExclusive: share = 0; break;
    case fmShareDenyWrite: share = FILE_SHARE_READ; break;
    case fmShareDenyRead: share = FILE_SHARE_WRITE; break;
    case fmShareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = (mode & 0xFF00) == fmCreate ? 0 : FILE_SHARE_READ; break;
  }
  FHandle = CreateFileW(fileName.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE)
    throw EFOpenError("cannot open file \"" + fileName.string() + "\": " + LastErrorText());
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE)
    CloseHandle(FHandle);
}

#else

int64_t THandleStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(FHandle, p + done, static_cast<size_t>(count - done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    done += got;
  }
  return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(FHandle, p + done, static_cast<size_t>(count - done));
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      break;
    done += put;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int how = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), how);
  if (result < 0)
    throw EStreamError("seek to offset " + std::to_string(offset) + " failed: " + LastErrorText());
  return result;
}

void THandleStream::SetSize(int64_t newSize) {
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
    throw EStreamError("cannot set the file size: " + LastErrorText());
  if (Position() > newSize)
    Seek(newSize, TSeekOrigin::soBeginning);
}

TFileStream::TFileStream(const std::filesystem::path& fileName, uint32_t mode)
    : THandleStream(-1), FFileName(fileName) {
  int flags;
  if ((mode & 0xFF00) == fmCreate)
    flags = O_RDWR | O_CREAT | O_TRUNC;
  else
    flags = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  FHandle = ::open(fileName.c_str(), flags | O_CLOEXEC, 0644);
  if (FHandle < 0)
    throw EFOpenError("cannot open file \"" + fileName.string() + "\": " + LastErrorText());
}

TFileStream::~TFileStream() {
  if (FHandle >= 0)
    ::close(FHandle);
}

#endif
