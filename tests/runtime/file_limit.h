// Makes writes past a size fail for the life of the object (also for root,
// which ignores folder permissions): a real failing write, not a mock.
#pragma once
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// Makes a folder read-only for the life of the object. Root ignores folder
// permissions, so a test run as root also gives up its user id meanwhile
// (the saved id brings it back).
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& path) : path_(path) {
    chmod(path_.c_str(), 0555);
    if (geteuid() == 0) dropped_ = seteuid(kNobody) == 0;
  }
  ~ReadOnlyFolder() {
    if (dropped_) seteuid(0);
    chmod(path_.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // False when the writes would still go through (root that kept its id).
  bool Effective() const { return geteuid() != 0; }

 private:
  static constexpr uid_t kNobody = 65534;
  std::string path_;
  bool dropped_ = false;
};
