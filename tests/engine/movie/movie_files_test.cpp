// Files that are not movies, cut short or badly named fail cleanly.
#include <fstream>
#include <iterator>
#include <string>

#include "tests/engine/movie/movie_fixture.h"

namespace movie_test {
namespace {

// Binary mode keeps line-end bytes unchanged. A file that cannot be opened gives an empty string,
// which the size check in the first test would catch.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const MovieArea kArea{0, 0, 320, 240};

TEST_F(MovieTest, FilesThatAreNotMoviesFailCleanly) {
  TempDir dir;
  const std::string clip = ReadAll(Clips::Get().five());
  ASSERT_GT(clip.size(), 4096u);
  std::string noise(20000, '\0');
  uint32_t x = 12345;
  for (char& c : noise) {
    // A fixed seed and arithmetic that wraps at 32 bits give the same noise on each run.
    x = x * 1103515245 + 12345;
    c = char(x >> 16);
  }
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.mpg", ""},
      {"text.mpg", "this is not a movie\r\n"},
      {"noise.mpg", noise},
      {"head.mpg", clip.substr(0, 40)},
  };
  InitPlayer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.bytes);
    const int32_t r = player_->PlayInRect(dir.File(c.name).c_str(), kArea, 1);
    EXPECT_LT(r, 0);
    EXPECT_EQ(player_->MoviePlaying(), 0);
    EXPECT_EQ(player_->PollEvents(), 0);
    // ScreenAt presents the whole window again with the movies over it, so kGame here means that
    // no overlay was left behind.
    EXPECT_EQ(ScreenAt(10, 10), kGame);
    EXPECT_EQ(player_->Play(dir.File(c.name).c_str(), 0), r);
  }
  EXPECT_EQ(player_->PlayInRect(dir.File("missing.mpg").c_str(), kArea, 1), plat::kMovieErrFileNotFound);
  EXPECT_EQ(player_->Play(dir.File("missing.mpg").c_str(), 0), plat::kMovieErrFileNotFound);
  // A failed file leaves the slot usable.
  EXPECT_EQ(player_->PlayInRect(Clips::Get().green().c_str(), kArea, 1), 0);
  EXPECT_TRUE(Near(ScreenAt(10, 10), kGreen));
}

TEST_F(MovieTest, DamagedMoviesPlayWhatTheyCanAndEnd) {
  TempDir dir;
  const std::string clip = ReadAll(Clips::Get().five());
  std::string flipped = clip;
  // Damage starts past the first 2048 bytes, so the start of the file stays whole and opening
  // still succeeds. One byte in 97 is changed from there on.
  for (size_t i = 2048; i < flipped.size(); i += 97) flipped[i] = char(flipped[i] ^ 0x5A);
  std::string holes = clip;
  // Overwrites 600 bytes in each 4000 in place; the bound keeps the last run inside the string, so
  // the length stays the same.
  for (size_t i = 3000; i + 600 < holes.size(); i += 4000) holes.replace(i, 600, 600, '\xFF');
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"eighth.mpg", clip.substr(0, clip.size() / 8)},
      {"half.mpg", clip.substr(0, clip.size() / 2)},
      {"most.mpg", clip.substr(0, clip.size() - 100)},
      {"flipped.mpg", flipped},
      {"holes.mpg", holes},
  };
  InitPlayer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.bytes);
    ASSERT_EQ(player_->PlayInRect(dir.File(c.name).c_str(), kArea, 2), 0);
    // AdvancePolling returns the last poll, so 0 after 1500 ms means that playback of the
    // one-second clip ended by itself, even where data is missing.
    EXPECT_EQ(AdvancePolling(1500), 0);  // never longer than the whole clip
    EXPECT_EQ(ScreenAt(10, 10), kGame);
  }
}

TEST_F(MovieTest, NamesThatDoNotConvertFailCleanly) {
  InitPlayer();
  const std::string base = Clips::Get().dir().Path();
  // The name is converted before the file is looked for, so a bad or long name has its own error.
  // The limit is 259 characters: 259 gives not found, 260 too long.
  const struct {
    std::string name;
    int32_t result;
  } cases[] = {
      {base + "bad\x81", plat::kMovieErrNameNotConverted},  // a lead byte with no trail
      {base + "bad\x81\x20.mpg", plat::kMovieErrNameNotConverted},
      {base + std::string(300, 'a'), plat::kMovieErrNameTooLong},
      {std::string(259, 'b'), plat::kMovieErrFileNotFound},  // fits, names no file
      {std::string(260, 'b'), plat::kMovieErrNameTooLong},
      // 259 characters in 518 bytes: counted in characters, not bytes.
      {[] {
         std::string s;
         // 0x82 0xA0 is one character of two bytes in Shift-JIS.
         for (int i = 0; i < 259; ++i) s += "\x82\xA0";
         return s;
       }(),
       plat::kMovieErrFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(player_->PlayInRect(c.name.c_str(), kArea, 1), c.result);
    EXPECT_EQ(player_->Play(c.name.c_str(), 0), c.result);
    EXPECT_EQ(player_->PollEvents(), 0);
  }
  EXPECT_EQ(player_->PlayInRect(nullptr, kArea, 1), plat::kMovieEPointer);
  EXPECT_EQ(player_->Play(nullptr, 0), plat::kMovieEPointer);
}

TEST_F(MovieTest, FileNamesUseTheGamesSeparatorsAndLetterCase) {
  InitPlayer();
  // The clip was stored as green.mpg under a path with forward slashes. This name differs in both,
  // so it opens only if the lookup accepts backslashes and ignores letter case.
  std::string stored = Clips::Get().dir().Path() + "GREEN.MPG";
  for (char& c : stored) c = c == '/' ? '\\' : c;
  EXPECT_EQ(player_->PlayInRect(stored.c_str(), kArea, 1), 0);
  EXPECT_TRUE(Near(ScreenAt(10, 10), kGreen));
}

}  // namespace
}  // namespace movie_test
