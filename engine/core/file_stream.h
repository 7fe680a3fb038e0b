// The engine's file layer: one open file with four fixed open modes, a file
// with a stored path, and a read-only file that others may share.
// Paths are Shift_JIS as the game stores them ('\' allowed).
#pragma once
#include <cstdint>

#include "engine/core/status.h"

class FileStream {
 public:
  FileStream() = default;
  virtual ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Each open closes the current file first; kErrOpen on failure (left
  // closed).
  // Read and write, created or emptied.
  virtual EngineStatus CreateReadWrite(const char* path);
  // Read and write, created when missing.
  virtual EngineStatus OpenReadWrite(const char* path);
  // Read only; the file must exist.
  virtual EngineStatus OpenRead(const char* path);
  // Write only, created or emptied.
  virtual EngineStatus CreateWrite(const char* path);
  virtual EngineStatus Close();

  // kErrNotOpen not open, kErrNull null buffer, kErrArgument n = 0, kErrIo
  // I/O error or short transfer.
  // A read that finds the end of the file (0 bytes) sets the end flag and
  // succeeds. The position grows by the bytes that moved.
  virtual EngineStatus Read(void* buffer, uint32_t n);
  virtual EngineStatus Write(const void* buffer, uint32_t n);

  virtual int IsEof() const;
  virtual uint32_t Position() const;
  // kErrNotOpen not open, kErrSeek when the seek fails. Clears the end flag.
  virtual EngineStatus Seek(uint32_t offset);
  virtual EngineStatus SeekEnd();
  // Low 32 bits of the size, or kErrNotOpen when not open.
  virtual uint32_t GetSize();

  bool IsOpen() const { return fd_ >= 0; }

 protected:
  int fd_ = -1;
  uint32_t position_ = 0;
  int32_t end_flag_ = 0;
};

// A file with a stored path, read and written whole at an offset.
class NamedFile : public FileStream {
 public:
  NamedFile() = default;
  ~NamedFile() override;

  // kErrMemory when the copy cannot be allocated (the path is then null).
  virtual EngineStatus SetPath(const char* path);
  // Writes n bytes at offset into the file, created when missing; the rest
  // of an existing file stays. kErrOpen without a path, kErrNull null buffer.
  virtual EngineStatus WriteAt(const void* buffer, uint32_t offset, uint32_t n);
  // Reads n bytes at offset; fewer than n (also none) is kErrIo.
  virtual EngineStatus ReadAt(void* buffer, uint32_t offset, uint32_t n);

  const char* GetPath() const { return path_; }

 private:
  char* path_ = nullptr;
};

// Read-only file that other handles may read and write meanwhile.
class SharedReadFile : public FileStream {
 public:
  // Takes the read-write open's place: a shared read open.
  EngineStatus OpenReadWrite(const char* path) override { return Open(path); }
  // Read only; a missing file is kErrOpen and nothing is created.
  virtual EngineStatus Open(const char* path);
};
