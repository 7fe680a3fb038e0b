/*
 * Maps stored Shift_JIS paths onto the host file system and does the file work there. The calls
 * that take a path run it through ResolvePath first and fail if it does not convert; the
 * descriptor calls work on what OpenFile returned. Names read back from the system are converted
 * the other way, to CP932. The only state kept is the program folder, worked out on first use and
 * replaceable.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/sjis.h"

namespace plat {
namespace {

// Only A-Z are folded. Every byte of a non-ASCII UTF-8 character is 0x80 or above, so such
// characters must match exactly.
bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as an existing name.
  return lstat(path.c_str(), &st) == 0;
}

// Finds name in folder regardless of ASCII letter case; empty when absent.
std::string FindNoCase(const std::string& folder, std::string_view name) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (EqualNoCaseAscii(e->d_name, name)) {
      // Copied before closedir, which invalidates the entry.
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::string& ProgramFolderStorage() {
  static std::string folder = [] {
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string utf8(buf, static_cast<size_t>(n));
    size_t slash = utf8.rfind('/');
    // The slash is kept: /opt/game/run gives /opt/game/.
    utf8 = slash == std::string::npos ? std::string() : utf8.substr(0, slash + 1);
    return ToCp932(utf8);
  }();
  return folder;
}

}  // namespace

bool ResolvePath(const char* sjis_path, std::string& host_path) {
  host_path.clear();
  if (!sjis_path || !*sjis_path) return false;
  // Backslashes become slashes, but never a trail byte of a two-byte character.
  std::string sjis;
  for (const char* p = sjis_path; *p;) {
    size_t len = CharLength(p);
    // The bytes 0x83 0x5C form one character whose second byte equals a backslash; stepping by
    // whole characters copies both unchanged.
    if (len == 1 && *p == '\\')
      sjis.push_back('/');
    else
      sjis.append(p, len);
    p += len;
  }
  std::string utf8;
  if (!Cp932ToUtf8(sjis, utf8)) return false;

  bool absolute = !utf8.empty() && utf8[0] == '/';
  std::vector<std::string_view> parts;
  std::string_view rest(utf8);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    // Dropping empty parts collapses doubled separators and also removes a trailing one.
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out = absolute ? "/" : "";
  bool missing = false;  // once a component is missing, the rest are taken as given
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    // Here out is empty or ends in a slash, so it serves both as the prefix and as the folder to
    // search. With only data/pic.bmp on disk, DATA/PIC.BMP first becomes data/ and then
    // data/pic.bmp.
    std::string candidate = out + std::string(part);
    if (!missing && part != "." && part != ".." && !Exists(candidate)) {
      std::string match = FindNoCase(out, part);
      if (!match.empty())
        candidate = out + match;
      else
        missing = true;
    }
    out = candidate;
    if (i + 1 < parts.size()) out.push_back('/');
  }
  if (out.empty()) out.push_back(absolute ? '/' : '.');
  host_path = out;
  return true;
}

int OpenFile(const char* sjis_path, OpenMode mode) {
  std::string path;
  if (!ResolvePath(sjis_path, path)) return -1;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::kReadWriteTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kWriteTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do {
    fd = open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // A folder can be opened for reading, so the type is checked on the descriptor; anything but a
  // regular file is closed and refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

bool ReadFull(int fd, void* buffer, size_t n, size_t* got) {
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  bool ok = true;
  while (done < n) {
    ssize_t r = read(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  // Set on an I/O error too, to the bytes that arrived before it.
  if (got) *got = done;
  return ok;
}

bool WriteFull(int fd, const void* buffer, size_t n) {
  size_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < n) {
    ssize_t r = write(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that makes no progress counts as failure; otherwise the loop could spin forever.
    if (r == 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

int64_t SeekFile(int fd, int64_t offset) {
  if (offset < 0) return -1;
  return lseek(fd, offset, SEEK_SET);
}

int64_t SeekFileEnd(int fd) { return lseek(fd, 0, SEEK_END); }

int64_t FileSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool FileExists(const char* sjis_path) {
  std::string path;
  if (!ResolvePath(sjis_path, path)) return false;
  struct stat st;
  // stat follows links, so a link whose target is gone reports false, although ResolvePath accepts
  // its name.
  return stat(path.c_str(), &st) == 0;
}

bool DeleteFile(const char* sjis_path) {
  std::string path;
  if (!ResolvePath(sjis_path, path)) return false;
  return unlink(path.c_str()) == 0;
}

bool ListFolder(const char* sjis_folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::string path;
  if (!ResolvePath(sjis_folder, path)) return false;
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    FolderEntry entry;
    if (!Utf8ToCp932(e->d_name, entry.name)) continue;
    struct stat st;
    // Links are followed, so a link to a folder counts as a folder; an entry that cannot be
    // examined is listed as not one.
    entry.is_directory = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    entries.push_back(std::move(entry));
  }
  closedir(d);
  // readdir promises no order. The comparison is by the bytes of the CP932 name, so upper-case
  // ASCII sorts before lower-case.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

bool WriteFileAtomic(const char* sjis_path, const void* data, size_t size) {
  std::string path;
  if (!ResolvePath(sjis_path, path)) return false;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file sits beside the target because rename cannot cross file systems: save/a.dat
  // is written as save/.a.dat.tmp plus six generated characters.
  std::string tmp = (slash == std::string::npos ? std::string() : folder) + "." + base +
                    ".tmpXXXXXX";
  // mkostemp writes the generated name into its argument, so it needs a mutable, NUL-terminated
  // buffer.
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete contents.
  bool ok = WriteFull(fd, data, size) && fsync(fd) == 0;
  // Keep the permissions an ordinary create would give.
  if (ok) fchmod(fd, 0644);
  if (close(fd) != 0) ok = false;
  if (ok && rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(name.data());
    return false;
  }
  // Syncing the folder makes the rename itself durable. The new file is already in place, so a
  // failure here is not reported.
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

const std::string& ProgramFolder() { return ProgramFolderStorage(); }

void SetProgramFolder(const std::string& sjis_folder) { ProgramFolderStorage() = sjis_folder; }

}  // namespace plat
