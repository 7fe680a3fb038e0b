/*
 * Appends to the log by opening the stored path without truncation, moving to the end, writing and
 * closing again within one call. OpenAtEnd hands back an open file only on kOk, so both writers
 * close it just on the path where it succeeded.
 */
#include "engine/core/log_file.h"

#include <cstdlib>
#include <cstring>

LogFile::~LogFile() { std::free(path_); }

void LogFile::Disable() { enabled_ = 0; }

void LogFile::Enable() { enabled_ = 1; }

EngineStatus LogFile::SetPath(const char* path) {
  std::free(path_);
  path_ = nullptr;
  if (!path) return kOk;
  size_t n = std::strlen(path) + 1;
  path_ = static_cast<char*>(std::malloc(n));
  if (!path_) return kErrMemory;
  std::memcpy(path_, path, n);
  return kOk;
}

EngineStatus LogFile::OpenAtEnd() {
  if (!path_) return kErrOpen;
  EngineStatus status = FileStream::OpenReadWrite(path_);
  if (status != kOk) return status;
  status = FileStream::SeekEnd();
  // Callers return at once on failure, so the file has to be closed here.
  if (status != kOk) FileStream::Close();
  return status;
}

EngineStatus LogFile::WriteCrLf(int32_t n) {
  if (n < 1) n = 1;
  for (int32_t i = 0; i < n; ++i) {
    EngineStatus status = FileStream::Write("\r\n", 2);
    if (status != kOk) return status;
  }
  return kOk;
}

EngineStatus LogFile::WriteLine(const char* text, int32_t n) {
  EngineStatus status = OpenAtEnd();
  if (status != kOk) return status;
  // A null text is passed on with length 0 and comes back as kErrNull, an empty one as
  // kErrArgument; in both cases no line break follows.
  status = FileStream::Write(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
  if (status == kOk) status = WriteCrLf(n);
  FileStream::Close();
  return status;
}

EngineStatus LogFile::WriteNewlines(int32_t n) {
  EngineStatus status = OpenAtEnd();
  if (status != kOk) return status;
  status = WriteCrLf(n);
  FileStream::Close();
  return status;
}
