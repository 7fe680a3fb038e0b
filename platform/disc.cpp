/*
 * Searches the volume labels for one that matches and returns the folder where its device is
 * mounted. Label links lead to a device, the device is looked up in the mount table, and the
 * volume counts if its file system is an optical one or its disk is removable. The environment
 * variable bypasses all of this. The result may have been written to even when the search fails,
 * so it holds an answer only on true.
 */
#include "platform/disc.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/sjis.h"

namespace plat {
namespace {

// Mount tables write a space as \040 and udev label links write it as \x20.
std::string Unescape(std::string_view s) {
  // An escape needs three characters after the backslash; a shorter tail is copied as it stands.
  // For a\040b the digits 040 give the byte 32, a space, and i moves past all four characters.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out.push_back(static_cast<char>(std::strtol(std::string(s.substr(i + 2, 2)).c_str(), nullptr, 16)));
      i += 3;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') {
      out.push_back(static_cast<char>(std::strtol(std::string(s.substr(i + 1, 3)).c_str(), nullptr, 8)));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Basename(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Optical drives are sr*; other devices count when they (or the disk they
// are a partition of) are removable.
bool IsRemovable(const std::string& device_name, const std::string& sys_block) {
  if (device_name.rfind("sr", 0) == 0) return true;
  std::string disk = device_name;
  // A partition's disk is the longest block device name that prefixes it.
  if (DIR* d = opendir(sys_block.c_str())) {
    // With sda1 as the device and sda in the folder, sda is taken; keeping the longest match stops
    // a shorter name that also fits from winning. Without a match the device name itself is used.
    size_t best = 0;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (device_name.rfind(name, 0) == 0 && name.size() > best) {
        best = name.size();
        disk = name;
      }
    }
    closedir(d);
  }
  // A file that cannot be read gives empty text, so the device counts as not removable.
  return ReadText(sys_block + "/" + disk + "/removable").rfind('1', 0) == 0;
}

struct Mount {
  std::string device, folder, type;
};

std::vector<Mount> ParseMounts(const std::string& mounts) {
  std::vector<Mount> out;
  std::istringstream in(mounts);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Mount m;
    if (fields >> m.device >> m.folder >> m.type) {
      // Unescaping waits until the line is split, because a restored space in a folder name would
      // break the field in two.
      m.device = Unescape(m.device);
      m.folder = Unescape(m.folder);
      out.push_back(m);
    }
  }
  return out;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool FindDataDiscIn(const char* sjis_label, const std::string& mounts,
                    const std::string& by_label, const std::string& sys_block,
                    std::string& sjis_root) {
  if (!sjis_label) return false;
  std::vector<Mount> table = ParseMounts(mounts);
  DIR* d = opendir(by_label.c_str());
  if (!d) return false;
  std::vector<std::string> labels;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') labels.push_back(e->d_name);
  closedir(d);
  std::sort(labels.begin(), labels.end());  // the same volume wins every time
  for (const std::string& link : labels) {
    // A label that doesn't convert can't be compared: skip that volume.
    std::string label;
    if (!Utf8ToCp932(Unescape(link), label)) continue;
    if (CompareNoCase(label.c_str(), sjis_label) != 0) continue;
    char target[PATH_MAX];
    if (!realpath((by_label + "/" + link).c_str(), target)) continue;
    std::string device = target;
    for (const Mount& m : table) {
      char mounted[PATH_MAX];
      // Both sides are compared as resolved paths, since a mount may name its device through a
      // link. Entries that do not resolve keep the name in the table.
      std::string dev = realpath(m.device.c_str(), mounted) ? mounted : m.device;
      if (dev != device) continue;
      bool optical = m.type == "iso9660" || m.type == "udf";
      if (!optical && !IsRemovable(Basename(device), sys_block)) continue;
      std::string root = m.folder;
      if (root.empty() || root.back() != '/') root.push_back('/');
      if (!Utf8ToCp932(root, sjis_root)) continue;
      return true;
    }
  }
  return false;
}

bool FindDataDisc(const char* sjis_label, std::string& sjis_root) {
  // A variable that is set decides alone: if it names no folder there is no disc, and the mounted
  // volumes are not searched.
  if (const char* folder = std::getenv(kDataDiscVariable); folder && *folder) {
    if (!IsFolder(folder)) return false;
    std::string root = folder;
    if (root.back() != '/') root.push_back('/');
    return Utf8ToCp932(root, sjis_root);
  }
  return FindDataDiscIn(sjis_label, ReadText("/proc/self/mounts"), "/dev/disk/by-label",
                        "/sys/block", sjis_root);
}

}  // namespace plat
