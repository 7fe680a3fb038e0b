// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
#pragma once
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Host path of the folder, with a trailing '/'.
  const std::string& Path() const { return path_; }
  // Host path of a file in the folder.
  std::string File(const std::string& name) const { return path_ + name; }

  // Small helpers for fixtures.
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};
