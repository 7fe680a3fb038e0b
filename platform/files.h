// Files on POSIX descriptors. Paths are Shift_JIS as stored by the game: '\'
// means '/', doubled separators collapse, each component is matched exactly
// first and then without regard to letter case (game data come from Windows).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class OpenMode {
  kRead,               // read, the file must exist
  kReadWriteCreate,    // read and write, created when missing (OPEN_ALWAYS)
  kReadWriteTruncate,  // read and write, created or emptied (CREATE_ALWAYS)
  kWriteTruncate,      // write, created or emptied (CREATE_ALWAYS)
};

// Turns a stored path into the host path: separators, case-insensitive
// lookup of every existing component, CP932 -> UTF-8. False when the name
// does not convert.
bool ResolvePath(const char* sjis_path, std::string& host_path);

// Opens a file; returns a descriptor or -1.
int OpenFile(const char* sjis_path, OpenMode mode);
void CloseFile(int fd);

// Read or write exactly n bytes, looping over partial transfers. ReadFull
// reports in *got how many bytes arrived (fewer only at the end of the file);
// it fails only on an I/O error. WriteFull fails unless all n bytes went out.
bool ReadFull(int fd, void* buffer, size_t n, size_t* got);
bool WriteFull(int fd, const void* buffer, size_t n);
// Absolute seek; -1 on failure, else the new offset.
int64_t SeekFile(int fd, int64_t offset);
int64_t SeekFileEnd(int fd);
// -1 on failure.
int64_t FileSize(int fd);

bool FileExists(const char* sjis_path);
bool DeleteFile(const char* sjis_path);

// One entry of a folder listing; the name is Shift_JIS.
struct FolderEntry {
  std::string name;
  bool is_directory = false;
};

// Every entry of a folder ("." and ".." included) sorted by name, in the
// manner of FindFirstFileA/FindNextFileA over folder\*.*. Names that are not
// CP932 are left out. False when the folder cannot be listed.
bool ListFolder(const char* sjis_folder, std::vector<FolderEntry>& entries);

// Writes data to a temporary file in the same folder, flushes it and renames
// it over path: on failure the old file is left whole and false returned.
bool WriteFileAtomic(const char* sjis_path, const void* data, size_t size);

// Folder of the running program (from /proc/self/exe) with its trailing
// separator, in Shift_JIS. Tests may point it elsewhere.
const std::string& ProgramFolder();
void SetProgramFolder(const std::string& sjis_folder);

}  // namespace plat
