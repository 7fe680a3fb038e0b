// The sample game's story as the data build compiled it into the game folder:
// it compiles without a message, and every picture, sound, voice, music
// track and movie that the compiled scenario and define file name is there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "demo/generator/asset_table.h"
#include "engine/archive/pack_archive.h"
#include "engine/archive/scrambler.h"
#include "engine/core/memory_file.h"
#include "platform/files.h"
#include "runtime/game_app.h"
#include "script/code_listing.h"
#include "script/script_objects.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGame = DEMO_GAME_DIR;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exit code of a shell command.
int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST(Story, SourcesInTheGameFolderAreShiftJisWithCrlf) {
  const std::string define = ReadText(kGame / "nx_define.txt");
  const std::string scenario = ReadText(kGame / "nx_sce.txt");
  for (const std::string* text : {&define, &scenario}) {
    ASSERT_FALSE(text->empty());
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] != '\n') continue;
      ++lf;
      crlf += i > 0 && (*text)[i - 1] == '\r';
    }
    EXPECT_GT(lf, 10u);
    EXPECT_EQ(crlf, lf);
  }
  // 葵 in Shift_JIS, as the mouth group and the speakers name her.
  EXPECT_NE(define.find("\x88\xa8"), std::string::npos);
  EXPECT_NE(scenario.find("\x88\xa8\x81\x75"), std::string::npos) << "葵「";
}

// The compile of the game folder's sources, in a folder that holds only the
// pictures the generator makes: no message at all (no missing picture, no
// picture the scenario leaves unused that is not a system part, no alias or
// macro trouble).
TEST(Story, CompilesWithoutAMessage) {
  TempDir dir;
  const fs::path data = dir.File("data"), out = dir.File("out");
  fs::create_directories(data / "cg");
  fs::create_directories(out);
  for (const demo::Asset& a : demo::Assets()) {
    if (a.place != demo::Place::kCg) continue;
    fs::create_symlink(kGame / demo::RelativePath(a), data / demo::RelativePath(a));
  }
  fs::create_symlink(kGame / demo::kPicturePack, data / demo::kPicturePack);
  fs::copy_file(kGame / "nx_define.txt", data / "nx_define.txt");

  const std::string messages = dir.File("messages.txt");
  const int rc = RunCommand(Quoted(COMPILE_SCENARIO_PATH) + " " + Quoted((kGame / "nx_sce.txt").string()) +
                     " --data " + Quoted(data.string()) + " --out " + Quoted(out.string()) +
                     " 2> " + Quoted(messages));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadText(messages), "");
  EXPECT_FALSE(fs::exists(out / "compile.log"));
  EXPECT_TRUE(fs::exists(out / "nx_sce.dat"));
  EXPECT_TRUE(fs::exists(out / "nx_define.dat"));
  EXPECT_TRUE(fs::exists(out / "modebug.bin"));
}

// Every name the compiled story asks the program for, by kind.
struct References {
  std::set<std::string> pictures, sounds, voices, movies;
  std::set<int> tracks;
  // What the story exercises.
  std::set<int> opcodes, transitions, weathers;
  std::string message_texts;
};

void CollectScenario(const uint8_t* content, uint32_t size, References& refs) {
  ASSERT_GE(size, 12u);
  CompiledTables tables;
  ReadCompiledTables(content, size, 3000, 50000, tables);
  const auto& texts = tables.texts;
  int32_t code_end;
  std::memcpy(&code_end, content, 4);
  ASSERT_GT(code_end, 12);
  ASSERT_LE(uint32_t(code_end), size);
  auto text = [&](const DecodedOperand& o) -> std::string {
    EXPECT_EQ(o.kind, OperandKind::kText);
    EXPECT_GE(o.value, 0);
    EXPECT_LT(size_t(o.value), texts.size());
    return o.value >= 0 && size_t(o.value) < texts.size() ? texts[size_t(o.value)] : "";
  };
  uint32_t pos = 12;
  while (pos < uint32_t(code_end)) {
    DecodedInstruction ins;
    ASSERT_TRUE(DecodeInstruction(content, uint32_t(code_end), pos, ins)) << "at " << pos;
    const auto& ops = ins.operands;
    refs.opcodes.insert(ins.opcode);
    switch (ins.opcode) {
      case 77:   // Effect n
      case 150:  // CgDraw n
        refs.transitions.insert(ops[0].value);
        break;
      case 78: refs.transitions.insert(72); break;  // the colour flash
      case 79: refs.transitions.insert(71); break;  // the white flash
      case 80: refs.transitions.insert(70); break;  // the shake
      case 83: refs.weathers.insert(ops[0].value); break;
      default:
        break;
    }
    switch (ins.opcode) {
      case 81:   // EffectPattern: the rule-picture transition
        refs.transitions.insert(50);
        refs.pictures.insert(text(ops[0]));
        break;
      case 70:   // CgFull
      case 88:   // EffectEnvLoadAlpha
        refs.pictures.insert(text(ops[0]));
        break;
      case 72:   // CgMid: slot, x, picture
        refs.pictures.insert(text(ops[2]));
        break;
      case 73:   // CgMidAuto: slot, picture
      case 147:  // CgLoad: slot, picture
        refs.pictures.insert(text(ops[1]));
        break;
      case 90:   // MusicPlay
        refs.tracks.insert(ops[0].value);
        break;
      case 93:   // SoundEffectPlay
      case 94:   // SoundEffectPlayLoop
        refs.sounds.insert(text(ops[0]));
        break;
      case 96:   // SoundEffectPlayLoopABCD: channel, name
        refs.sounds.insert(text(ops[1]));
        break;
      case 116:  // PlayCutMovie, PlayCutMovieLoop: slot, rectangle, file
      case 117:
        refs.movies.insert(text(ops[5]));
        break;
      case 230:  // message lines with a voice
      case 232:
        refs.voices.insert(text(ops[0]));
        break;
      default:
        break;
    }
    // Inline icons of the message texts.
    if (ins.opcode >= 230 && ins.opcode <= 233) {
      const size_t body_at = ins.opcode == 230 ? 2 : ins.opcode == 233 ? 0 : 1;
      const std::string body = text(ops[body_at]);
      refs.message_texts += body;
      for (size_t at = body.find("@di"); at != std::string::npos; at = body.find("@di", at + 3)) {
        refs.pictures.insert("p_gi" + body.substr(at + 3, 2));
      }
    }
    pos = ins.next;
  }
}

void CollectDefine(const DefineFile& define, References& refs) {
  for (int i = 0; i < define.CgCount(); ++i) refs.pictures.insert(define.CgName(i));
  for (int i = 0; i < define.MepachiCount(); ++i) refs.pictures.insert(define.Mepachi(i).name);
  for (int i = 0; i < define.KutiCount(); ++i) refs.pictures.insert(define.Kuti(i).name);
  // A full animation runs over the background its group is named after.
  for (int i = 0; i < define.FullCount(); ++i) refs.pictures.insert(define.Full(i).name);
}

bool PictureExists(const std::string& name) {
  return fs::exists(kGame / "cg" / (name + ".xim")) || fs::exists(kGame / "cg" / (name + ".bmp"));
}

class StoryReferences : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryFile blob, content;
    ASSERT_EQ(blob.LoadFromFile((kGame / "nx_sce.dat").string().c_str(), 0), kOk);
    FileScrambler scrambler;
    ASSERT_EQ(scrambler.DecodeFile(&blob, &content), kOk);
    CollectScenario(content.Data(), content.Size(), refs_);

    const std::string old_folder = plat::ProgramFolder();
    plat::SetProgramFolder(kGame.string() + "/");
    auto app = std::make_unique<GameApp>();
    app->Init(nullptr, nullptr, "", 1);
    auto objects = std::make_unique<ScriptObjects>(*app);
    const int loaded = objects->define.Load("nx_define", 0);  // reads, never compiles
    plat::SetProgramFolder(old_folder);
    ASSERT_EQ(loaded, 1);
    CollectDefine(objects->define, refs_);
    cg_count_ = objects->define.CgCount();
  }
  References refs_;
  int cg_count_ = 0;
};

TEST_F(StoryReferences, EveryPictureIsInTheCgFolder) {
  EXPECT_EQ(cg_count_, demo::kCgCount);
  EXPECT_GT(refs_.pictures.size(), 20u);
  for (const std::string& name : refs_.pictures) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(PictureExists(name));
  }
}

TEST_F(StoryReferences, EverySoundAndVoiceIsWhereTheLookupFindsIt) {
  PackArchive pack;
  ASSERT_EQ(pack.Open((kGame / demo::kWavePack).string().c_str()), kOk);
  auto exists = [&](const std::string& name) {
    PackEntry entry;
    return pack.GetEntryInfoByName((name + ".eog").c_str(), &entry) == kOk ||
           fs::exists(kGame / "voice" / (name + ".eog")) || fs::exists(kGame / "voice" / (name + ".wav"));
  };
  EXPECT_FALSE(refs_.sounds.empty());
  for (const std::string& name : refs_.sounds) EXPECT_TRUE(exists(name)) << name;
  for (const std::string& name : refs_.voices) EXPECT_TRUE(exists(name)) << name;
  // The story speaks every voice the generator makes for it.
  std::set<std::string> story_voices;
  for (const demo::Asset& a : demo::Assets()) {
    if (a.recipe == "voice" && a.name.rfind("test_", 0) != 0) story_voices.insert(a.name);
  }
  EXPECT_EQ(refs_.voices, story_voices);
}

TEST_F(StoryReferences, EveryTrackAndMovieIsThere) {
  EXPECT_FALSE(refs_.tracks.empty());
  for (int track : refs_.tracks) {
    const std::string digits = std::string(track < 10 ? "0" : "") + std::to_string(track);
    EXPECT_TRUE(fs::exists(kGame / "bgm" / (digits + ".eog")) || fs::exists(kGame / "bgm" / (digits + ".wav")))
        << track;
  }
  ASSERT_FALSE(refs_.movies.empty());
  for (const std::string& name : refs_.movies) EXPECT_TRUE(fs::exists(kGame / "movie" / name)) << name;
}

// The sample game is there to show every command at work: a story that
// drops one no longer does.
TEST_F(StoryReferences, ExercisesEveryCommandFamily) {
  const std::set<int> opcodes = {
      230, 231, 232, 233,                       // messages with and without voice and name
      200, 201, 11, 12, 13, 37, 38, 48, 61,     // choices, jumps, calls, returns, compares
      25, 30, 31, 34, 35, 36, 49,               // flags, string variables, random, CG seen
      70, 71, 72, 73, 74, 75, 76, 86, 87,       // background, characters, fills, colour modes
      147, 148, 150, 152,                       // picture slots
      77, 78, 79, 80, 81, 83, 84, 85, 88,       // transitions, flashes, shakes, weather
      90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100,  // music, effects, ambient channels, pitch
      116, 120,                                 // the cut movie
      181, 126, 127, 183, 185, 105,             // the map, event input, waits
      2, 3, 4, 20, 106, 240,                    // recollections, save title, animation, the end
  };
  for (int op : opcodes) EXPECT_TRUE(refs_.opcodes.count(op)) << "opcode " << op;

  // Every number of the transition dispatch but the default copies.
  std::set<int> transitions;
  const std::pair<int, int> ranges[] = {{0, 0},   {2, 2},   {10, 12}, {20, 27}, {30, 31},
                                        {33, 36}, {40, 50}, {60, 61}, {70, 72}, {80, 87}};
  for (auto [first, last] : ranges) {
    for (int n = first; n <= last; ++n) transitions.insert(n);
  }
  for (int n : transitions) EXPECT_TRUE(refs_.transitions.count(n)) << "transition " << n;

  for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21}) {
    EXPECT_TRUE(refs_.weathers.count(w)) << "weather " << w;
  }
  for (const char* code : {"@n", "@m", "@ms", "@h", "@p", "@l", "@b", "@i", "@cc", "@cs", "@wh",
                           "@kw", "@r", "@di", "@s", "@f", "@g", "@{"}) {
    EXPECT_NE(refs_.message_texts.find(code), std::string::npos) << code;
  }
}

}  // namespace
