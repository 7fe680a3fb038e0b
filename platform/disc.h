// The data disc: a mounted optical or removable volume whose label matches,
// compared without regard to case. The variable SEIRAN_DATA_DISC can name a
// folder that acts as the disc.
#pragma once
#include <string>

namespace plat {

constexpr const char* kDataDiscVariable = "SEIRAN_DATA_DISC";

// Root folder of the disc with its trailing separator (Shift_JIS), or false
// when no such volume is mounted. Nothing is cached: a disc may come and go.
bool FindDataDisc(const char* sjis_label, std::string& sjis_root);

// The lookup on explicit system folders, for tests: mounts is the text of a
// mount table, by_label the folder of label links, sys_block the block
// device folder of sysfs.
bool FindDataDiscIn(const char* sjis_label, const std::string& mounts,
                    const std::string& by_label, const std::string& sys_block,
                    std::string& sjis_root);

}  // namespace plat
