// A whole file in one heap buffer with a position. Data files are loaded
// here in one read, parsed or unscrambled in place and saved in one write.
// Invariant: a buffer exists exactly when size > 0, and position <= size.
#pragma once
#include <cstdint>

#include "engine/core/file_stream.h"
#include "engine/core/status.h"

class MemoryFile : public FileStream {
 public:
  MemoryFile() = default;
  ~MemoryFile() override;

  // Memory seeks (the disk seeks stay reachable as FileStream::Seek).
  // kErrNoBuffer without a buffer; offset >= size clamps to size and gives
  // kErrClamped.
  EngineStatus Seek(uint32_t offset) override;
  // Onto the last byte (size - 1).
  EngineStatus SeekEnd() override;

  // n uninitialised bytes; nothing when n is the current size (contents and
  // position kept). Always kOk: on failure Data() is null.
  virtual EngineStatus Allocate(uint32_t n);
  virtual EngineStatus Free();
  virtual EngineStatus Fill(uint8_t byte);
  // Writes the first n bytes (n = 0: the bytes before the position) to a
  // new file at path. kErrNoBuffer without a buffer, kErrArgument when n
  // passes the size.
  virtual EngineStatus SaveToFile(const char* path, uint32_t n);
  // Loads n bytes (n = 0: the whole file). All n bytes must arrive, else
  // kErrIo and no buffer. An empty file gives kErrNull and no buffer.
  virtual EngineStatus LoadFromFile(const char* path, uint32_t n);
  virtual uint32_t Tell() const;
  // Clamps to 0 or size with kErrClamped.
  virtual EngineStatus SeekRelative(int32_t delta);
  // Clamped at the end of the buffer (never grows it); the bytes moved go
  // to *count when given. kErrNoBuffer no buffer, kErrNull null pointer,
  // kErrArgument n = 0.
  virtual EngineStatus Write(const void* source, uint32_t n, uint32_t* count = nullptr);
  virtual EngineStatus Read(void* target, uint32_t n, uint32_t* count = nullptr);
  virtual uint32_t Size() const;
  virtual uint8_t* Data() const;

 protected:
  uint8_t* buffer_ = nullptr;
  uint32_t mem_position_ = 0;
  uint32_t size_ = 0;
};
