/*
 * Builds, writes and reads a pack through four parallel tables (sources, source paths, names,
 * directory) that share one index and one capacity. Building runs from BeginBuild through the
 * AddEntryFrom calls to BeginWrite, which writes the directory, and then WriteNextEntry until
 * kErrAllWritten; WriteAll covers the writing part. state_ guards that order. Reading starts with
 * Open, which loads and checks the whole directory; lookups then scan the tables, and data reads
 * reopen the pack at its stored path.
 */
#include "engine/archive/pack_archive.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/memory_file.h"
#include "platform/sjis.h"

namespace {

// Longest name plus its NUL.
constexpr uint64_t kNameArea = PackArchive::kMaxNameLength + 1;

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters. Each
// byte is widened first, because 0x80 or more shifted by 24 would not fit a signed int. Bytes 78
// 56 34 12 give 0x12345678.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The copy comes from malloc, so it must be released with free, as Clear and FreeDeleter do.
// length excludes the NUL; null means out of memory.
char* CopyText(const char* text, size_t length) {
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// A read that must deliver all n bytes: the file layer reports a read that
// starts at the end as success with the end flag set.
EngineStatus ReadExact(FileStream& file, void* buffer, uint32_t n) {
  // Without this, asking for nothing at the end of the file could come back as kErrIo.
  if (n == 0) return kOk;
  EngineStatus st = file.Read(buffer, n);
  if (st == kOk && file.IsEof()) st = kErrIo;
  return st;
}

// The part of path after its last backslash; a 0x5C trail byte of a
// two-byte character is no separator.
const char* NameOfPath(const char* path) {
  // A bare file name is returned whole, data\pic\a.bmp gives a.bmp, and a path ending in a
  // backslash gives an empty name.
  const char* name = path;
  for (const char* p = path; *p;) {
    size_t len = plat::CharLength(p);
    if (len == 1 && *p == '\\') name = p + 1;
    p += len;
  }
  return name;
}

// Lets a unique_ptr own text from CopyText; the default deleter would use delete on malloc memory.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

PackArchive::~PackArchive() { Close(); }

// Frees what the slots own, then the tables. Repeated calls and half-made tables are fine, because
// unused slots are null and the pointers are reset. state_ is left alone; Allocate and Close set
// it.
EngineStatus PackArchive::Clear() {
  // Runs to capacity_, not count_: ReadDirectory fills names_ before it sets count_, and a failure
  // midway must still free them.
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (sources_) delete sources_[i];
    if (source_paths_) std::free(source_paths_[i]);
    if (names_) std::free(names_[i]);
  }
  std::free(sources_);
  std::free(source_paths_);
  std::free(names_);
  std::free(directory_);
  sources_ = nullptr;
  source_paths_ = nullptr;
  names_ = nullptr;
  directory_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  write_cursor_ = 0;
  return kOk;
}

// Drops the previous entries and makes n zeroed slots. An n of 0 is refused before anything is
// dropped.
EngineStatus PackArchive::Allocate(uint32_t n) {
  if (n < 1) return kErrArgument;
  Clear();
  state_ = kLoaded;
  sources_ = static_cast<MemoryFile**>(std::calloc(n, sizeof(MemoryFile*)));
  source_paths_ = static_cast<char**>(std::calloc(n, sizeof(char*)));
  names_ = static_cast<char**>(std::calloc(n, sizeof(char*)));
  directory_ = static_cast<PackEntry*>(std::calloc(n, sizeof(PackEntry)));
  if (!sources_ || !source_paths_ || !names_ || !directory_) {
    // capacity_ is still 0, so no slot is visited and just the tables that were obtained are
    // freed.
    Clear();
    return kErrMemory;
  }
  capacity_ = n;
  return kOk;
}

// Adds n empty slots and keeps each entry at its index. All four new tables are obtained before an
// old one is released, so a failure leaves the archive as it was.
EngineStatus PackArchive::Grow(uint32_t n) {
  if (n == 0) return kErrArgument;
  if (capacity_ == 0) return kErrNothing;
  // Tested by subtraction because the sum could wrap: 4294967200 slots plus 100 would come out as
  // 4.
  if (n > UINT32_MAX - capacity_) return kErrArgument;
  const uint32_t grown = capacity_ + n;
  auto* sources = static_cast<MemoryFile**>(std::calloc(grown, sizeof(MemoryFile*)));
  auto* source_paths = static_cast<char**>(std::calloc(grown, sizeof(char*)));
  auto* names = static_cast<char**>(std::calloc(grown, sizeof(char*)));
  auto* directory = static_cast<PackEntry*>(std::calloc(grown, sizeof(PackEntry)));
  if (!sources || !source_paths || !names || !directory) {
    std::free(sources);
    std::free(source_paths);
    std::free(names);
    std::free(directory);
    return kErrMemory;
  }
  // Only the pointers move. The new tables now own the texts and MemoryFile objects, so the old
  // tables are freed without freeing what their slots point to.
  std::memcpy(sources, sources_, capacity_ * sizeof(MemoryFile*));
  std::memcpy(source_paths, source_paths_, capacity_ * sizeof(char*));
  std::memcpy(names, names_, capacity_ * sizeof(char*));
  std::memcpy(directory, directory_, capacity_ * sizeof(PackEntry));
  std::free(sources_);
  std::free(source_paths_);
  std::free(names_);
  std::free(directory_);
  sources_ = sources;
  source_paths_ = source_paths;
  names_ = names;
  directory_ = directory;
  capacity_ = grown;
  return kOk;
}

// Writes everything that precedes the data. With a.txt of 10 bytes and b.txt of 20, the header is
// 4 + 2 * 12 + 6 + 6 = 40 bytes, so the offsets are 40 and 50 and the pack ends at 70.
EngineStatus PackArchive::WriteDirectory() {
  const char* path = GetPath();
  if (!path) return kErrOpen;
  if (count_ == 0) return kErrNothing;

  uint64_t header = 4 + uint64_t(kRecordSize) * count_;
  for (uint32_t i = 0; i < count_; ++i) header += std::strlen(names_[i]) + 1;
  uint64_t end = header;
  for (uint32_t i = 0; i < count_; ++i) end += directory_[i].size;
  // Offsets are 32-bit: a pack that ends past 4 GB cannot be described.
  if (end > UINT32_MAX) return kErrArgument;

  // Offsets come from the sizes alone, so a retried write gives the same
  // directory instead of adding the header size twice.
  uint32_t offset = static_cast<uint32_t>(header);
  for (uint32_t i = 0; i < count_; ++i) {
    directory_[i].offset = offset;
    offset += directory_[i].size;
  }

  const auto header_size = static_cast<uint32_t>(header);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[header_size]);
  if (!bytes) return kErrMemory;
  uint8_t* p = bytes.get();
  Put32(p, count_);
  p += 4;
  for (uint32_t i = 0; i < count_; ++i, p += kRecordSize) {
    Put32(p, directory_[i].key);
    Put32(p + 4, directory_[i].offset);
    Put32(p + 8, directory_[i].size);
  }
  for (uint32_t i = 0; i < count_; ++i) {
    size_t len = std::strlen(names_[i]) + 1;
    std::memcpy(p, names_[i], len);
    p += len;
  }

  FileStream file;
  // Created only after layout and memory have succeeded, so those failures leave a file already at
  // path untouched.
  EngineStatus st = file.CreateWrite(path);
  if (st != kOk) return st;
  st = file.Write(bytes.get(), header_size);
  file.Close();
  return st;
}

// Once the pack is open, each failure goes through fail, which empties the archive. A failed
// OpenRead returns with the tables untouched, so Open relies on its earlier Close.
EngineStatus PackArchive::ReadDirectory() {
  const char* path = GetPath();
  if (!path) return kErrOpen;
  FileStream file;
  EngineStatus st = file.OpenRead(path);
  if (st != kOk) return st;
  const uint64_t file_size = file.GetSize();

  auto fail = [&](EngineStatus code) {
    file.Close();
    Clear();
    return code;
  };

  uint8_t head[4];
  if (file_size < sizeof head) return fail(kErrIo);
  st = ReadExact(file, head, sizeof head);
  if (st != kOk) return fail(st);
  const uint32_t count = Get32(head);
  // The records must fit the file before any table is sized by the count.
  const uint64_t records_end = 4 + uint64_t(kRecordSize) * count;
  if (count != 0 && records_end > file_size) return fail(kErrIo);
  // Refuses a count of 0, so a pack without entries does not open.
  st = Allocate(count);
  if (st != kOk) return fail(st);

  // The whole header region in one read: records and at most a full name
  // area per entry, never more than the file holds.
  uint64_t region = records_end + kNameArea * count;
  // One entry asks for 16 + 256 = 272 bytes, cut to 60 in a 60-byte pack. Entry data caught in the
  // region is ignored.
  if (region > file_size) region = file_size;
  const auto region_size = static_cast<uint32_t>(region);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[region_size]);
  if (!bytes) return fail(kErrMemory);
  // The count was already consumed from the file; putting it back in front keeps buffer positions
  // equal to file offsets.
  std::memcpy(bytes.get(), head, sizeof head);
  st = ReadExact(file, bytes.get() + 4, region_size - 4);
  file.Close();
  if (st != kOk) return fail(st);

  const uint8_t* p = bytes.get() + 4;
  for (uint32_t i = 0; i < count; ++i, p += kRecordSize) {
    directory_[i] = {Get32(p), Get32(p + 4), Get32(p + 8)};
    // Added in 64 bits, since offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 and pass.
    if (uint64_t(directory_[i].offset) + directory_[i].size > file_size) return fail(kErrIo);
  }
  uint64_t pos = records_end;
  for (uint32_t i = 0; i < count; ++i) {
    // pos cannot pass region, because each NUL was found inside it. With the region used up the
    // limit is 0, memchr finds nothing and the read fails.
    uint64_t limit = region - pos;
    if (limit > kNameArea) limit = kNameArea;
    const auto* start = reinterpret_cast<const char*>(bytes.get() + pos);
    const void* nul = std::memchr(start, 0, static_cast<size_t>(limit));
    // No NUL within the file, or a name longer than 255 bytes.
    if (!nul) return fail(kErrIo);
    size_t len = static_cast<const char*>(nul) - start;
    names_[i] = CopyText(start, len);
    if (!names_[i]) return fail(kErrMemory);
    pos += len + 1;
  }
  // Set last, when each slot below it has a name and a record; the lookups depend on that.
  count_ = count;
  return kOk;
}

// Called before an entry is added, so that AddEntry finds a free slot. Full tables grow by
// kGrowStep: 100 used of 100 become 200 slots.
EngineStatus PackArchive::EnsureRoom() {
  if (state_ != kBuilding) return kErrState;
  if (capacity_ == 0) return kErrNothing;
  if (count_ >= capacity_) return Grow(kGrowStep);
  return kOk;
}

// Appends a name and record without checking state_ or setting a data source; callers fill
// sources_ or source_paths_ at count_ - 1 afterwards. The name is copied before the tables change,
// so a failure leaves them as they were.
EngineStatus PackArchive::AddEntry(const char* name, uint32_t key, uint32_t size) {
  if (!name) return kErrNull;
  if (count_ >= capacity_) return kErrNothing;
  // The scan stops after 256 bytes: a name of 255 passes, a longer one is refused without being
  // measured.
  size_t len = strnlen(name, kMaxNameLength + 1);
  if (len > kMaxNameLength) return kErrArgument;
  char* copy = CopyText(name, len);
  if (!copy) return kErrMemory;
  uint32_t offset = 0;
  // Provisional, counted from 0 for the first entry; WriteDirectory replaces it once the header
  // size is known.
  if (count_ > 0) offset = directory_[count_ - 1].offset + directory_[count_ - 1].size;
  names_[count_] = copy;
  directory_[count_] = {key, offset, size};
  ++count_;
  return kOk;
}

// buffer must hold the entry's full size, which is not checked here; ReadInto and ReadIntoMemory
// see to it.
EngineStatus PackArchive::ReadEntryData(uint32_t index, void* buffer) {
  if (index >= count_) return kErrArgument;
  const PackEntry& e = directory_[index];
  // An empty entry has nothing to read.
  if (e.size == 0) return kOk;
  if (!buffer) return kErrNull;
  const char* path = GetPath();
  if (!path) return kErrOpen;
  FileStream file;
  EngineStatus st = file.OpenRead(path);
  if (st != kOk) return st;
  // The pack may have changed since its directory was read.
  if (uint64_t(e.offset) + e.size > file.GetSize()) {
    file.Close();
    return kErrIo;
  }
  st = file.Seek(e.offset);
  if (st == kOk) st = ReadExact(file, buffer, e.size);
  file.Close();
  return st;
}

int32_t PackArchive::FindByName(const char* name) const {
  if (!name) return -1;
  for (uint32_t i = 0; i < count_; ++i)
    if (plat::CompareNoCase(names_[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

// AddMemory and AddFile give their entries key 0, so key 0 may be shared by many, and only the
// first is found.
int32_t PackArchive::FindByKey(uint32_t key) const {
  for (uint32_t i = 0; i < count_; ++i)
    if (directory_[i].key == key) return static_cast<int32_t>(i);
  return -1;
}

// The base Close is called by its qualified name, since a plain Close() would call itself. The
// state is reset here because Clear does not do it.
EngineStatus PackArchive::Close() {
  FileStream::Close();
  state_ = kLoaded;
  Clear();
  return kOk;
}

// n is a starting size, not a limit, as EnsureRoom grows the tables. The state is set after
// Allocate, which puts it back to kLoaded.
EngineStatus PackArchive::BeginBuild(uint32_t n) {
  EngineStatus st = Allocate(n);
  if (st != kOk) return st;
  state_ = kBuilding;
  return kOk;
}

// Stores its own copy of the bytes, so the caller keeps memory and may change it afterwards. The
// copy passes to sources_ once AddEntry has succeeded; until then each failure deletes it here.
EngineStatus PackArchive::AddEntryFromMemory(const char* name, MemoryFile* memory, uint32_t key) {
  EngineStatus st = EnsureRoom();
  if (st != kOk) return st;
  if (!name || !memory) return kErrNull;
  auto* copy = new (std::nothrow) MemoryFile;
  if (!copy) return kErrMemory;
  const uint32_t n = memory->Size();
  if (n > 0) {
    copy->Allocate(n);
    if (!copy->Data()) {
      delete copy;
      return kErrMemory;
    }
    std::memcpy(copy->Data(), memory->Data(), n);
  }
  st = AddEntry(name, key, n);
  if (st != kOk) {
    delete copy;
    return st;
  }
  sources_[count_ - 1] = copy;
  return kOk;
}

EngineStatus PackArchive::AddMemory(const char* name, MemoryFile* memory) {
  return AddEntryFromMemory(name, memory, 0);
}

// Records the path and the present size only. AppendEntry loads the data later, so the source file
// must stay in place with the same size until then.
EngineStatus PackArchive::AddEntryFromFile(const char* path, uint32_t key) {
  EngineStatus st = EnsureRoom();
  if (st != kOk) return st;
  if (!path) return kErrNull;
  // Copied before the entry is added, so that no failure can follow AddEntry and leave an entry
  // without a source.
  std::unique_ptr<char, FreeDeleter> path_copy(CopyText(path, std::strlen(path)));
  if (!path_copy) return kErrMemory;
  FileStream file;
  st = file.OpenRead(path);
  if (st != kOk) return st;
  const uint32_t size = file.GetSize();
  file.Close();
  st = AddEntry(NameOfPath(path), key, size);
  if (st != kOk) return st;
  source_paths_[count_ - 1] = path_copy.release();
  return kOk;
}

EngineStatus PackArchive::AddFile(const char* path) { return AddEntryFromFile(path, 0); }

// On failure the state stays kBuilding, so the call can be repeated, even with another path.
EngineStatus PackArchive::BeginWrite(const char* path) {
  if (state_ != kBuilding) return kErrState;
  if (count_ == 0) return kErrNothing;
  if (!path) return kErrNull;
  EngineStatus st = SetPath(path);
  if (st != kOk) return st;
  st = WriteDirectory();
  if (st != kOk) return st;
  write_cursor_ = 0;
  state_ = kWriting;
  return kOk;
}

// Takes the data from the memory copy if there is one, otherwise from the source file. index must
// be below count_, which WriteNextEntry checks.
EngineStatus PackArchive::AppendEntry(uint32_t index) {
  const PackEntry& e = directory_[index];
  const uint8_t* data = nullptr;
  MemoryFile loaded;
  if (sources_[index]) {
    if (sources_[index]->Size() != e.size) return kErrIo;
    data = sources_[index]->Data();
  } else if (e.size > 0) {
    if (!source_paths_[index]) return kErrOpen;
    EngineStatus st = loaded.LoadFromFile(source_paths_[index], 0);
    if (st != kOk) return st;
    // The directory already promised the size seen when the file was added.
    if (loaded.Size() != e.size) return kErrIo;
    data = loaded.Data();
  }
  FileStream file;
  EngineStatus st = file.OpenReadWrite(GetPath());
  if (st != kOk) return st;
  // At the entry's own offset (the end of the pack so far), so a retry after
  // a failed append overwrites its partial bytes instead of following them.
  st = file.Seek(e.offset);
  if (st == kOk && e.size > 0) st = file.Write(data, e.size);
  file.Close();
  return st;
}

// The cursor advances only on success, so a failed call can be repeated for the same entry.
// index_out receives the number written so far: after the first of 3 entries it is 1, and
// percent_out is 33.
EngineStatus PackArchive::WriteNextEntry(uint32_t* index_out, uint32_t* percent_out) {
  if (state_ != kWriting) return kErrState;
  if (write_cursor_ >= count_) return kErrAllWritten;
  EngineStatus st = AppendEntry(write_cursor_);
  if (st != kOk) return st;
  ++write_cursor_;
  if (index_out) *index_out = write_cursor_;
  if (percent_out) *percent_out = static_cast<uint32_t>(uint64_t(write_cursor_) * 100 / count_);
  return kOk;
}

// A failure partway leaves the state at kWriting, so WriteNextEntry can carry on from the entry
// that failed.
EngineStatus PackArchive::WriteAll(const char* path) {
  EngineStatus st = BeginWrite(path);
  if (st != kOk) return st;
  for (uint32_t i = 0, n = count_; i < n; ++i) {
    st = WriteNextEntry(nullptr, nullptr);
    if (st != kOk) return st;
  }
  return kOk;
}

// Closing first means the earlier pack's entries are gone even if the new path cannot be opened.
EngineStatus PackArchive::Open(const char* path) {
  Close();
  EngineStatus st = SetPath(path);
  if (st != kOk) return st;
  return ReadDirectory();
}

// kErrNoDirectory means that no entries are held, kErrOpen that none has this key. info is written
// only on success.
EngineStatus PackArchive::GetEntryInfoByKey(uint32_t key, PackEntry* info) {
  if (count_ == 0) return kErrNoDirectory;
  if (!info) return kErrNull;
  int32_t i = FindByKey(key);
  if (i < 0) return kErrOpen;
  *info = directory_[i];
  return kOk;
}

EngineStatus PackArchive::GetEntryInfoByName(const char* name, PackEntry* info) {
  if (count_ == 0) return kErrNoDirectory;
  if (!info) return kErrNull;
  int32_t i = FindByName(name);
  if (i < 0) return kErrOpen;
  *info = directory_[i];
  return kOk;
}

// Takes a Find result directly, so -1 becomes kErrOpen. Null data is tolerated for an empty entry,
// as ReadEntryData returns before using it.
EngineStatus PackArchive::ReadIntoMemory(int32_t index, MemoryFile* memory) {
  if (index < 0) return kErrOpen;
  const uint32_t size = directory_[index].size;
  memory->Allocate(size);
  if (size > 0 && !memory->Data()) return kErrMemory;
  return ReadEntryData(static_cast<uint32_t>(index), memory->Data());
}

// too_small is the code for an entry larger than capacity, which differs between key and name
// lookups; nothing is read in that case.
EngineStatus PackArchive::ReadInto(int32_t index, void* buffer, uint32_t capacity,
                                   EngineStatus too_small) {
  if (index < 0) return kErrOpen;
  if (directory_[index].size > capacity) return too_small;
  return ReadEntryData(static_cast<uint32_t>(index), buffer);
}

EngineStatus PackArchive::ReadByKey(uint32_t key, MemoryFile* memory) {
  if (count_ == 0) return kErrNothing;
  if (!memory) return kErrNull;
  return ReadIntoMemory(FindByKey(key), memory);
}

EngineStatus PackArchive::ReadByKeyInto(uint32_t key, void* buffer, uint32_t capacity) {
  if (count_ == 0) return kErrNothing;
  if (!buffer) return kErrNull;
  return ReadInto(FindByKey(key), buffer, capacity, kErrTooLargeByKey);
}

EngineStatus PackArchive::ReadByName(const char* name, MemoryFile* memory) {
  if (count_ == 0) return kErrNothing;
  if (!memory) return kErrNull;
  return ReadIntoMemory(FindByName(name), memory);
}

EngineStatus PackArchive::ReadByNameInto(const char* name, void* buffer, uint32_t capacity) {
  if (count_ == 0) return kErrNothing;
  if (!buffer) return kErrNull;
  return ReadInto(FindByName(name), buffer, capacity, kErrSeek);
}

// Through a separate file object: the inherited handle's close is this
// class's Close, which would drop the directory.
EngineStatus PackArchive::WriteAtPath(const void* buffer, uint32_t offset, uint32_t n) {
  NamedFile file;
  if (GetPath()) {
    EngineStatus st = file.SetPath(GetPath());
    if (st != kOk) return st;
  }
  return file.WriteAt(buffer, offset, n);
}

EngineStatus PackArchive::ReadAtPath(void* buffer, uint32_t offset, uint32_t n) {
  NamedFile file;
  if (GetPath()) {
    EngineStatus st = file.SetPath(GetPath());
    if (st != kOk) return st;
  }
  return file.ReadAt(buffer, offset, n);
}

// The text stays valid until Clear; Grow moves only the pointer to it.
const char* PackArchive::EntryName(uint32_t index) const {
  return index < count_ ? names_[index] : nullptr;
}

// Points into the directory table, so both Grow and Clear invalidate it.
const PackEntry* PackArchive::Entry(uint32_t index) const {
  return index < count_ ? &directory_[index] : nullptr;
}
