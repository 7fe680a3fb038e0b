/*
 * Wraps a platform file descriptor with a tracked position and an end flag, and builds path-based
 * access on top. The open methods all go through OpenWith, which closes the old file before trying
 * the new one, so a failed open still loses the previous file. NamedFile holds no file open
 * between calls: WriteAt and ReadAt each open, seek, transfer once and close. Close resets the
 * position and the end flag, so both must be read before it.
 */
#include "engine/core/file_stream.h"

#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace {

// Heap copy of a C string; null when out of memory.
char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

EngineStatus OpenWith(FileStream& stream, int& fd, uint32_t& position, const char* path,
                      plat::OpenMode mode) {
  // Runs before the path check, so a null path also closes the current file. It also clears the
  // end flag, which the lines below do not touch.
  stream.Close();
  if (!path) return kErrOpen;
  int opened = plat::OpenFile(path, mode);
  if (opened < 0) return kErrOpen;
  fd = opened;
  position = 0;
  return kOk;
}

}  // namespace

FileStream::~FileStream() {
  // Not virtual dispatch: a derived Close is gone by now.
  if (fd_ >= 0) plat::CloseFile(fd_);
}

EngineStatus FileStream::CreateReadWrite(const char* path) {
  return OpenWith(*this, fd_, position_, path, plat::OpenMode::kReadWriteTruncate);
}

EngineStatus FileStream::OpenReadWrite(const char* path) {
  return OpenWith(*this, fd_, position_, path, plat::OpenMode::kReadWriteCreate);
}

EngineStatus FileStream::OpenRead(const char* path) {
  return OpenWith(*this, fd_, position_, path, plat::OpenMode::kRead);
}

EngineStatus FileStream::CreateWrite(const char* path) {
  return OpenWith(*this, fd_, position_, path, plat::OpenMode::kWriteTruncate);
}

EngineStatus FileStream::Close() {
  if (fd_ >= 0) {
    plat::CloseFile(fd_);
    fd_ = -1;
    position_ = 0;
    end_flag_ = 0;
  }
  return kOk;
}

EngineStatus FileStream::Read(void* buffer, uint32_t n) {
  if (fd_ < 0) return kErrNotOpen;
  if (!buffer) return kErrNull;
  if (n == 0) return kErrArgument;
  size_t got = 0;
  bool ok = plat::ReadFull(fd_, buffer, n, &got);
  if (got > n) got = n;
  // Counted before the result is checked, so the position also covers bytes that arrived ahead of
  // a failure. Asking for 16 bytes with 10 left returns kErrIo, moves the position by 10 and
  // leaves the end flag at 0.
  position_ += static_cast<uint32_t>(got);
  if (!ok) return kErrIo;
  if (got == 0) {
    // Zero bytes still returns kOk, so a caller that needs data has to check IsEof() as well.
    end_flag_ = 1;
    return kOk;
  }
  // Fewer bytes than asked is a failure, never a silent success.
  return got == n ? kOk : kErrIo;
}

EngineStatus FileStream::Write(const void* buffer, uint32_t n) {
  if (fd_ < 0) return kErrNotOpen;
  if (!buffer) return kErrNull;
  if (n == 0) return kErrArgument;
  if (!plat::WriteFull(fd_, buffer, n)) return kErrIo;
  position_ += n;
  return kOk;
}

int FileStream::IsEof() const { return end_flag_; }

uint32_t FileStream::Position() const { return position_; }

EngineStatus FileStream::Seek(uint32_t offset) {
  if (fd_ < 0) return kErrNotOpen;
  // Cleared before the seek is tried, so the flag is gone even when the seek fails; the position
  // then keeps its old value.
  end_flag_ = 0;
  if (plat::SeekFile(fd_, offset) < 0) return kErrSeek;
  position_ = offset;
  return kOk;
}

EngineStatus FileStream::SeekEnd() {
  if (fd_ < 0) return kErrNotOpen;
  position_ = GetSize();
  if (plat::SeekFileEnd(fd_) < 0) return kErrSeek;
  return kOk;
}

uint32_t FileStream::GetSize() {
  if (fd_ < 0) return kErrNotOpen;
  int64_t size = plat::FileSize(fd_);
  // A failed size query is reported as the largest 32-bit value, not as a status code.
  if (size < 0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(size);
}

NamedFile::~NamedFile() { std::free(path_); }

EngineStatus NamedFile::SetPath(const char* path) {
  std::free(path_);
  path_ = nullptr;
  // A null path is a valid way to clear the stored one; WriteAt and ReadAt then return kErrOpen.
  if (!path) return kOk;
  path_ = CopyText(path);
  return path_ ? kOk : kErrMemory;
}

EngineStatus NamedFile::WriteAt(const void* buffer, uint32_t offset, uint32_t n) {
  if (!path_) return kErrOpen;
  if (!buffer) return kErrNull;
  // Opened without truncation: writing one piece must not wipe the others.
  EngineStatus status = FileStream::OpenReadWrite(path_);
  if (status != kOk) return status;
  status = Seek(offset);
  // A failed seek skips the write but still reaches Close, and its status is the one returned.
  if (status == kOk) status = Write(buffer, n);
  Close();
  return status;
}

EngineStatus NamedFile::ReadAt(void* buffer, uint32_t offset, uint32_t n) {
  if (!path_) return kErrOpen;
  if (!buffer) return kErrNull;
  EngineStatus status = OpenRead(path_);
  if (status != kOk) return status;
  status = Seek(offset);
  if (status == kOk) {
    status = Read(buffer, n);
    // Nothing at the offset: the caller asked for bytes that are not there.
    if (status == kOk && IsEof()) status = kErrIo;
  }
  // Comes after the IsEof() check because closing resets that flag.
  Close();
  return status;
}

EngineStatus SharedReadFile::Open(const char* path) {
  return OpenWith(*this, fd_, position_, path, plat::OpenMode::kRead);
}
