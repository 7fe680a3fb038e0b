// A pack: one file holding many named entries.
//
//   u32 count (at least 1)
//   count x PackEntry {u32 key, u32 offset, u32 size}   offsets from the file start
//   count names, Shift_JIS, at most 255 bytes each, each followed by a NUL
//   the entries' data, back to back in entry order
//
// All values little-endian. The directory is read once per Open; every entry
// read opens and closes the pack again.
#pragma once
#include <cstdint>

#include "engine/core/file_stream.h"
#include "engine/core/status.h"

class MemoryFile;

struct PackEntry {
  uint32_t key;
  uint32_t offset;
  uint32_t size;
};

class PackArchive : public NamedFile {
 public:
  static constexpr uint32_t kMaxNameLength = 255;
  static constexpr uint32_t kRecordSize = 12;
  static constexpr uint32_t kGrowStep = 100;

  enum State : int32_t { kLoaded = 0, kBuilding = 1, kWriting = 2 };

  PackArchive() = default;
  ~PackArchive() override;

  // Tables.
  virtual EngineStatus Clear();
  virtual EngineStatus Allocate(uint32_t n);
  virtual EngineStatus Grow(uint32_t n);
  virtual EngineStatus WriteDirectory();
  virtual EngineStatus ReadDirectory();
  virtual EngineStatus EnsureRoom();
  virtual EngineStatus AddEntry(const char* name, uint32_t key, uint32_t size);
  virtual EngineStatus ReadEntryData(uint32_t index, void* buffer);
  // Index of the first match, -1 when none. Names compare ignoring case.
  virtual int32_t FindByName(const char* name) const;
  virtual int32_t FindByKey(uint32_t key) const;
  // Back to state 0 with no tables. Pack I/O never goes through the
  // inherited handle, so this only ever closes the pack as a whole.
  EngineStatus Close() override;

  // Building and writing.
  virtual EngineStatus BeginBuild(uint32_t n);
  virtual EngineStatus AddEntryFromMemory(const char* name, MemoryFile* memory, uint32_t key);
  virtual EngineStatus AddMemory(const char* name, MemoryFile* memory);
  // The entry is named by the part of path after its last backslash.
  virtual EngineStatus AddEntryFromFile(const char* path, uint32_t key);
  virtual EngineStatus AddFile(const char* path);
  virtual EngineStatus BeginWrite(const char* path);
  // index_out and percent_out may be null.
  virtual EngineStatus WriteNextEntry(uint32_t* index_out, uint32_t* percent_out);
  virtual EngineStatus WriteAll(const char* path);

  // Reading.
  // On any failure the archive holds no entries.
  virtual EngineStatus Open(const char* path);
  virtual EngineStatus GetEntryInfoByKey(uint32_t key, PackEntry* info);
  virtual EngineStatus GetEntryInfoByName(const char* name, PackEntry* info);
  virtual EngineStatus ReadByKey(uint32_t key, MemoryFile* memory);
  virtual EngineStatus ReadByKeyInto(uint32_t key, void* buffer, uint32_t capacity);
  virtual EngineStatus ReadByName(const char* name, MemoryFile* memory);
  virtual EngineStatus ReadByNameInto(const char* name, void* buffer, uint32_t capacity);
  virtual EngineStatus WriteAtPath(const void* buffer, uint32_t offset, uint32_t n);
  virtual EngineStatus ReadAtPath(void* buffer, uint32_t offset, uint32_t n);

  // Inspection, for listings and checks.
  int32_t State() const { return state_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t Count() const { return count_; }
  // Null past the count.
  const char* EntryName(uint32_t index) const;
  const PackEntry* Entry(uint32_t index) const;

 private:
  EngineStatus ReadInto(int32_t index, void* buffer, uint32_t capacity, EngineStatus too_small);
  EngineStatus ReadIntoMemory(int32_t index, MemoryFile* memory);
  EngineStatus AppendEntry(uint32_t index);

  int32_t state_ = kLoaded;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t write_cursor_ = 0;
  MemoryFile** sources_ = nullptr;
  char** source_paths_ = nullptr;
  char** names_ = nullptr;
  PackEntry* directory_ = nullptr;
};
