/*
 * Checks how a data disc is found by its volume label: a link named after the label leads to a
 * device, the mount table gives that device's folder, and the device must be optical or removable.
 * The fixture builds the folders in a temporary directory and passes the mount table as text, so
 * no real drive is needed. The last test takes the other way in, an environment variable naming a
 * folder.
 */
#include "platform/disc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A small imitation of /dev, /dev/disk/by-label and /sys/block.
class DiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.File("dev"));
    fs::create_directories(dir_.File("by-label"));
    fs::create_directories(dir_.File("sys"));
  }
  std::string Device(const std::string& name, bool removable) {
    dir_.Write("dev/" + name, "");
    // The removable flag belongs to the whole disk, not the partition: "sdb1" gives "sdb", while
    // "sr0" stays as it is. This holds only for disks with three-character names.
    std::string disk = name.substr(0, 3);
    fs::create_directories(dir_.File("sys/" + disk));
    dir_.Write("sys/" + disk + "/removable", removable ? "1\n" : "0\n");
    return dir_.File("dev/" + name);
  }
  void Label(const std::string& link, const std::string& device) {
    fs::create_symlink(device, dir_.File("by-label/" + link));
  }
  bool Find(const char* label, const std::string& mounts, std::string& root) {
    return plat::FindDataDiscIn(label, mounts, dir_.File("by-label"), dir_.File("sys"), root);
  }
  TempDir dir_;
};

}  // namespace

TEST_F(DiscTest, OpticalVolumeWithLabelInOtherCaseIsFound) {
  // Its removable flag is 0, so it is accepted for being optical alone.
  std::string sr0 = Device("sr0", false);
  Label("sorve5", sr0);
  std::string root;
  ASSERT_TRUE(Find("SORVE5", sr0 + " /media/cdrom0 iso9660 ro,nosuid 0 0\n", root));
  EXPECT_EQ(root, "/media/cdrom0/");
}

TEST_F(DiscTest, EscapedSpacesInLabelsAndMountFolders) {
  std::string sr0 = Device("sr0", false);
  // The link name holds the four characters \x20, while the mount table writes a space as octal
  // \040. Both must be decoded.
  Label("MY\\x20DISC", sr0);
  std::string root;
  ASSERT_TRUE(Find("my disc", sr0 + " /media/my\\040disc udf ro 0 0\n", root));
  EXPECT_EQ(root, "/media/my disc/");
}

TEST_F(DiscTest, OnlyOpticalOrRemovableVolumesCount) {
  std::string fixed = Device("sda1", false);
  std::string stick = Device("sdb1", true);
  Label("SORVE5", fixed);
  std::string root;
  EXPECT_FALSE(Find("SORVE5", fixed + " /data ext4 rw 0 0\n", root));
  // Creating a link fails if the name exists, so the old one goes first.
  fs::remove(dir_.File("by-label/SORVE5"));
  Label("SORVE5", stick);
  ASSERT_TRUE(Find("SORVE5", stick + " /media/usb vfat rw 0 0\n", root));
  EXPECT_EQ(root, "/media/usb/");
}

TEST_F(DiscTest, UnmountedUnreadableOrOtherLabelsAreSkipped) {
  std::string sr0 = Device("sr0", false);
  std::string sr1 = Device("sr1", false);
  Label("\xff\xfe", sr0);  // a label that doesn't convert
  Label("OTHER", sr1);
  std::string root;
  EXPECT_FALSE(Find("SORVE5", sr0 + " /a iso9660 ro 0 0\n" + sr1 + " /b iso9660 ro 0 0\n", root));
  Label("SORVE5", sr1);
  EXPECT_FALSE(Find("SORVE5", "", root));  // labelled but not mounted
  ASSERT_TRUE(Find("SORVE5", sr0 + " /a iso9660 ro 0 0\n" + sr1 + " /b iso9660 ro 0 0\n", root));
  EXPECT_EQ(root, "/b/");
}

TEST_F(DiscTest, VariableNamesAFolderThatActsAsTheDisc) {
  setenv(plat::kDataDiscVariable, dir_.Path().c_str(), 1);
  std::string root;
  EXPECT_TRUE(plat::FindDataDisc("SORVE5", root));
  EXPECT_EQ(root, dir_.Path());
  setenv(plat::kDataDiscVariable, dir_.File("missing").c_str(), 1);
  EXPECT_FALSE(plat::FindDataDisc("SORVE5", root));
  // The environment is shared by the whole process, so the variable must not outlive the test.
  unsetenv(plat::kDataDiscVariable);
}
