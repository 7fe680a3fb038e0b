/*
 * Keeps a file's bytes in one heap block and moves them to or from disk in a single transfer. Seek
 * and SeekEnd are overridden to move the memory position, so the load and save code names
 * FileStream:: explicitly to reach the disk versions. The bounds checks subtract the position from
 * the size, which relies on the position never passing the size. The disk file is open only while
 * a load or save runs.
 */
#include "engine/core/memory_file.h"

#include <cstdlib>
#include <cstring>

MemoryFile::~MemoryFile() { std::free(buffer_); }

EngineStatus MemoryFile::Seek(uint32_t offset) {
  if (!buffer_) return kErrNoBuffer;
  if (offset < size_) {
    mem_position_ = offset;
    return kOk;
  }
  mem_position_ = size_;
  return kErrClamped;
}

EngineStatus MemoryFile::SeekEnd() {
  if (!buffer_) return kErrNoBuffer;
  // Cannot underflow: a buffer exists only when the size is at least 1.
  mem_position_ = size_ - 1;
  return kOk;
}

EngineStatus MemoryFile::Allocate(uint32_t n) {
  if (n == size_) return kOk;
  Free();
  if (n > 0) {
    buffer_ = static_cast<uint8_t*>(std::malloc(n));
    // A failed malloc leaves size 0 with the null buffer, so the two still agree. The status is
    // kOk either way, so callers have to look at the buffer.
    size_ = buffer_ ? n : 0;
  }
  return kOk;
}

EngineStatus MemoryFile::Free() {
  if (buffer_) {
    std::free(buffer_);
    buffer_ = nullptr;
    mem_position_ = 0;
    size_ = 0;
  }
  return kOk;
}

EngineStatus MemoryFile::Fill(uint8_t byte) {
  if (!buffer_) return kErrNoBuffer;
  std::memset(buffer_, byte, size_);
  return kOk;
}

EngineStatus MemoryFile::SaveToFile(const char* path, uint32_t n) {
  if (!buffer_) return kErrNoBuffer;
  if (n == 0) n = mem_position_;
  // Never write bytes from past the end of the buffer.
  if (n > size_) return kErrArgument;
  EngineStatus status = FileStream::CreateWrite(path);
  if (status != kOk) return status;
  status = FileStream::Seek(0);
  if (status == kOk) status = FileStream::Write(buffer_, n);
  EngineStatus closed = FileStream::Close();
  // The first failure wins; the close status counts only when everything before it succeeded.
  return status != kOk ? status : closed;
}

EngineStatus MemoryFile::LoadFromFile(const char* path, uint32_t n) {
  EngineStatus status = FileStream::OpenRead(path);
  if (status != kOk) return status;
  if (n == 0) n = FileStream::GetSize();
  Allocate(n);
  status = FileStream::Seek(0);
  if (status == kOk) {
    // For an empty file, or when the allocation failed, buffer_ is null here and Read answers
    // kErrNull.
    status = FileStream::Read(buffer_, n);
    // Every byte must arrive; a buffer only partly filled is no load.
    if (status == kOk && FileStream::IsEof()) status = kErrIo;
  }
  if (status != kOk) Free();
  EngineStatus closed = FileStream::Close();
  return status != kOk ? status : closed;
}

uint32_t MemoryFile::Tell() const { return mem_position_; }

EngineStatus MemoryFile::SeekRelative(int32_t delta) {
  if (!buffer_) return kErrNoBuffer;
  if (delta == 0) return kOk;
  if (delta > 0) {
    // Landing exactly on the end counts as clamped, as in Seek. With size 10 and position 8, a
    // delta of 1 gives 9 and kOk, while 2 gives 10 and kErrClamped.
    if (static_cast<uint32_t>(delta) >= size_ - mem_position_) {
      mem_position_ = size_;
      return kErrClamped;
    }
    mem_position_ += static_cast<uint32_t>(delta);
    return kOk;
  }
  // -delta in 64 bits: INT32_MIN has no 32-bit negation.
  const uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(delta));
  if (mem_position_ < back) {
    mem_position_ = 0;
    return kErrClamped;
  }
  mem_position_ -= static_cast<uint32_t>(back);
  return kOk;
}

EngineStatus MemoryFile::Write(const void* source, uint32_t n, uint32_t* count) {
  if (!buffer_) return kErrNoBuffer;
  if (!source) return kErrNull;
  if (n == 0) return kErrArgument;
  // Compared against what is left, so the sum cannot wrap.
  if (n > size_ - mem_position_) n = size_ - mem_position_;
  // memmove, because the source may lie inside this same buffer.
  if (n > 0) std::memmove(buffer_ + mem_position_, source, n);
  mem_position_ += n;
  // At the end of the buffer n has been cut to 0 and the call still returns kOk, so only the count
  // shows that less was moved than asked.
  if (count) *count = n;
  return kOk;
}

EngineStatus MemoryFile::Read(void* target, uint32_t n, uint32_t* count) {
  if (!buffer_) return kErrNoBuffer;
  if (!target) return kErrNull;
  if (n == 0) return kErrArgument;
  if (n > size_ - mem_position_) n = size_ - mem_position_;
  if (n > 0) std::memmove(target, buffer_ + mem_position_, n);
  mem_position_ += n;
  if (count) *count = n;
  return kOk;
}

uint32_t MemoryFile::Size() const { return size_; }

uint8_t* MemoryFile::Data() const { return buffer_; }
