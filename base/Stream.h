// The byte stream used wherever bytes are passed: payload blocks, movies, external
// resources. A seekable stream with Delphi-style semantics: Read/Write answer the
// count actually transferred; ReadBuffer/WriteBuffer raise on a short count.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class EStreamError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Transfers up to count bytes at the position; answers how many were moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Answers the new position. Raises EStreamError when the position would be negative
  // or the underlying object refuses.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);

  // Raise EReadError/EWriteError naming the position when fewer bytes move than asked.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);

  // Copies count bytes from source's position (count 0: all of source from its start).
  // Answers the number copied; raises on a short read.
  int64_t CopyFrom(TStream& source, int64_t count);

  uint32_t ReadUInt32LE();
  void WriteUInt32LE(uint32_t value);
};
