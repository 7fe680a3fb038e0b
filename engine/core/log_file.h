// Appends text lines to a file at a stored path, opening and closing it for
// every write so that the log is complete on disk even after a crash.
#pragma once
#include <cstdint>

#include "engine/core/file_stream.h"
#include "engine/core/status.h"

class LogFile : public FileStream {
 public:
  LogFile() = default;
  ~LogFile() override;

  virtual void Disable();
  virtual void Enable();
  // kErrMemory when the copy cannot be allocated.
  virtual EngineStatus SetPath(const char* path);
  // The text, then CR LF max(n, 1) times. kErrOpen without a path or when
  // the file cannot be opened, kErrSeek seek, kErrArgument empty text
  // (nothing written), kErrIo write.
  virtual EngineStatus WriteLine(const char* text, int32_t n);
  // CR LF max(n, 1) times.
  virtual EngineStatus WriteNewlines(int32_t n);

  // Neither writer looks at the flag; callers do.
  bool IsEnabled() const { return enabled_ != 0; }

 private:
  EngineStatus OpenAtEnd();
  EngineStatus WriteCrLf(int32_t n);

  char* path_ = nullptr;
  int32_t enabled_ = 0;
};
