/*
 * Holds the table of assets and derives file and pack names from it. Build fills the table once,
 * on the first call of Assets, and FindAsset searches that same table. RelativePath and
 * PackEntryName work from a record's place, name and format alone, so a new asset needs only a new
 * record as long as it uses an existing place.
 */
#include "demo/generator/asset_table.h"

#include <cstdio>

namespace demo {

// Entry s belongs to the same character as kCharacterWords[s] and kVoiceLetters[s], so the three
// must be reordered together.
const char* const kCharacterNames[12] = {"葵", "楓", "空", "雛", "蓮", "雪",
                                         "澪", "凛", "煌", "凪", "桜", "翼"};

const char* const kCgNames[] = {"ev_01", "ev_02", "ev_03", "ev_04",
                                "ev_05", "ev_06", "ev_07", "ev_08"};
// Taken from the array, so a name added there also gets its picture record in Build. The extern
// declaration in the header makes this constant visible to other sources.
const int kCgCount = int(sizeof(kCgNames) / sizeof(kCgNames[0]));

namespace {

// The format must take exactly one int. Results longer than 31 characters would be cut off.
std::string Num(const char* format, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

Asset Picture(std::string name, int w, int h, std::string recipe, std::string format = "xim") {
  Asset a{std::move(name), Kind::kPicture, Place::kCg, std::move(format), w, h, 0,
          std::move(recipe), false};
  // Only "xim" pictures get a pack copy; those given as "bmp" exist as loose files alone.
  a.in_picture_pack = a.format == "xim";
  return a;
}

Asset Sound(std::string name, Place place, int ms, std::string recipe) {
  // The place decides the format: entries of the wave pack are "eog", sounds anywhere else "wav".
  const std::string format = place == Place::kWavePack ? "eog" : "wav";
  return Asset{std::move(name), Kind::kSound, place, format, 0, 0, ms, std::move(recipe), false};
}

std::vector<Asset> Build() {
  std::vector<Asset> t;
  // Screens and the runtime.
  t.push_back(Picture("plogo", 1024, 768, "logo"));
  t.push_back(Picture("pwarn", 1024, 768, "warning", "bmp"));
  t.push_back(Picture("p_menu", 1024, 1381, "menu"));
  t.push_back(Picture("p_MsgBox20", 800, 560, "msgbox"));
  t.push_back(Picture("p_submenu", 1024, 318, "submenu"));
  t.push_back(Picture("p_backlog", 2192, 806, "backlog"));
  t.push_back(Picture("p_select", 1024, 420, "select"));
  t.push_back(Picture("anime_cursor", 204, 20, "cursor"));
  t.push_back(Picture("p_volume", 512, 64, "volume"));
  // Numbered from 0, p_gi00 to p_gi09, while the captions and thumbnail sheets below count from 1.
  for (int i = 0; i < 10; ++i) t.push_back(Picture(Num("p_gi%02d", i), 52, 26, "icon"));
  t.push_back(Picture("ef_snow", 32, 32, "snow"));
  t.push_back(Picture("p_rosel", 336, 48, "petals_large"));
  t.push_back(Picture("p_roses", 224, 32, "petals_small"));
  t.push_back(Picture("ef_alpha01", 1024, 768, "env_alpha"));
  t.push_back(Picture("pef_clo", 1024, 768, "rule_clock"));
  t.push_back(Picture("pef_cir", 1024, 768, "rule_circle"));
  t.push_back(Picture("p_music", 1248, 1856, "music"));
  t.push_back(Picture("p_save", 1024, 1028, "save"));
  t.push_back(Picture("p_load", 1024, 1028, "load"));
  t.push_back(Picture("p_thumbnail_001", 768, 576, "no_thumbnail", "bmp"));
  for (int i = 1; i <= 6; ++i) t.push_back(Picture(Num("sc%03d", i), 304, 40, "caption"));
  t.push_back(Picture("p_Map_a varne", 1024, 4039, "map_day"));
  t.push_back(Picture("p_Map_b varne", 1024, 4039, "map_evening"));
  t.push_back(Picture("p_Map_c varne", 1024, 4039, "map_night"));
  t.push_back(Picture("p_map_area", 1024, 768, "map_area"));
  t.push_back(Picture("p_cg", 1024, 1252, "gallery"));
  for (int i = 1; i <= 29; ++i) t.push_back(Picture(Num("p_cgtn%02d", i), 720, 540, "thumb_sheet"));
  t.push_back(Picture("p_sound", 1024, 1378, "sound"));
  t.push_back(Picture("p_sound2", 896, 1334, "sound_help"));
  t.push_back(Picture("p_PleaseWait", 1024, 768, "please_wait"));
  t.push_back(Picture("p_config", 1024, 1216, "config"));
  t.push_back(Picture("p_flow", 1024, 804, "flow"));
  // The story's pictures: backgrounds and CGs stand in the 1024 x 576 scene
  // band; a character holds its figure in the left half, its mask in the right.
  t.push_back(Picture("bg_shrine", 1024, 576, "bg_shrine"));
  t.push_back(Picture("bg_street", 1024, 576, "bg_street"));
  t.push_back(Picture("bg_room", 1024, 576, "bg_room", "bmp"));
  t.push_back(Picture("bg_river", 1024, 576, "bg_river", "bmp"));
  t.push_back(Picture("bg_sky", 1024, 576, "bg_sky"));
  // Each CG record takes its name from kCgNames, so gallery and table cannot drift apart.
  for (int i = 0; i < kCgCount; ++i) t.push_back(Picture(kCgNames[i], 1024, 576, "cg"));
  // Only the first three character slots have pictures, two poses each, with names ending in _1
  // and _2.
  for (int c = 0; c < 3; ++c) {
    for (int e = 1; e <= 2; ++e) {
      t.push_back(Picture("ch_" + std::string(kCharacterWords[c]) + "_" + std::to_string(e), 640,
                          540, "character"));
    }
  }

  // Voices of the story: "w" + scene + line + the speaker's letter. A
  // message line names its voice by a leading "w" and eight bytes.
  for (int scene = 1; scene <= 3; ++scene) {
    for (int line = 1; line <= 4; ++line) {
      const char letter = kVoiceLetters[(line - 1) % 3];
      t.push_back(Sound(Num("w%02d", scene) + Num("%04d", line) + letter, Place::kWavePack,
                        1400 + 150 * line, "voice"));
    }
  }
  // Test samples of the sound mixer.
  t.push_back(Sound("test_allvoice", Place::kWavePack, 2000, "voice"));
  t.push_back(Sound("test_bgv", Place::kWavePack, 2000, "murmur"));
  t.push_back(Sound("test_bgvplay", Place::kWavePack, 2000, "laughter"));
  t.push_back(Sound("test_se", Place::kWavePack, 1000, "bell"));
  t.push_back(Sound("test_selp", Place::kWavePack, 2000, "rain"));
  t.push_back(Sound("test_hselp", Place::kWavePack, 2000, "heartbeat"));
  // All twelve slots get a sample here, unlike the character pictures and the story's voices.
  for (int s = 0; s < 12; ++s) {
    t.push_back(Sound("test_" + std::string(kCharacterWords[s]), Place::kWavePack, 1500, "voice"));
  }
  // Sound effects and ambient loops; a few stay loose WAV files.
  t.push_back(Sound("title_se_s", Place::kWavePack, 180, "click"));
  t.push_back(Sound("se_bell", Place::kWavePack, 1500, "bell"));
  t.push_back(Sound("se_door", Place::kWavePack, 700, "door"));
  t.push_back(Sound("se_wind", Place::kWavePack, 2500, "wind"));
  t.push_back(Sound("se_chime", Place::kVoiceFolder, 1600, "chime"));
  t.push_back(Sound("se_steps", Place::kVoiceFolder, 1200, "steps"));
  t.push_back(Sound("amb_rain", Place::kWavePack, 3000, "rain"));
  t.push_back(Sound("amb_birds", Place::kWavePack, 3000, "birds"));
  t.push_back(Sound("amb_river", Place::kVoiceFolder, 3000, "river"));
  // The name carries its extension because RelativePath returns names in this place unchanged. The
  // movies below do the same.
  t.push_back(Asset{"flagwindow.wav", Kind::kSound, Place::kProgram, "wav", 0, 0, 300, "chime",
                    false});

  // Music: tracks 01..16 of the story and the music room, 99 the title.
  for (int n = 1; n <= 16; ++n) {
    std::string format = "eog";
    // Tracks 5 and 12 are WAV and last 6000 ms; the others, track 7 included, last 9000 ms.
    if (n == 5 || n == 12) format = "wav";
    if (n == 7) format = "ogg";  // a bare Ogg stream, which streams as well
    t.push_back(Asset{Num("%02d", n), Kind::kMusic, Place::kBgm, format, 0, 0,
                      format == "wav" ? 6000 : 9000, "track", false});
  }
  t.push_back(Asset{"99", Kind::kMusic, Place::kBgm, "eog", 0, 0, 12000, "title_track", false});

  // Movies: the opening (whole client area) and one cut the story plays.
  t.push_back(Asset{"sorve5_op.mpg", Kind::kMovie, Place::kMovie, "mpg", 640, 480, 6000,
                    "opening", false});
  t.push_back(Asset{"cut01.mpg", Kind::kMovie, Place::kMovie, "mpg", 320, 240, 3000, "cut", false});
  return t;
}

}  // namespace

const std::vector<Asset>& Assets() {
  // Built on the first call and never changed afterwards, so the pointers FindAsset hands out stay
  // valid while the program runs.
  static const std::vector<Asset> table = Build();
  return table;
}

// Name and place must both match, and case counts. Pictures, sounds and music are mostly named
// without extension, movies with it: "p_menu" but "cut01.mpg".
const Asset* FindAsset(const std::string& name, Place place) {
  for (const Asset& a : Assets()) {
    if (a.name == name && a.place == place) return &a;
  }
  return nullptr;
}

std::string RelativePath(const Asset& a) {
  // Bare and wrapped Ogg both carry the extension the lookups try.
  const std::string ext = a.format == "ogg" ? "eog" : a.format;
  // Track 7 has the format "ogg" and therefore becomes "bgm/07.eog", like its wrapped neighbours.
  switch (a.place) {
    case Place::kCg: return "cg/" + a.name + "." + ext;
    case Place::kWavePack: return "";
    case Place::kVoiceFolder: return "voice/" + a.name + "." + ext;
    case Place::kBgm: return "bgm/" + a.name + "." + ext;
    case Place::kMovie: return "movie/" + a.name;
    case Place::kProgram: return a.name;
  }
  // Every place returns above; this only gives the function a result for a value outside the enum.
  return "";
}

// A picture can have both names: "p_menu" is the loose file "cg/p_menu.xim" and the entry
// "p_menu.xim". A wave-pack sound has only the entry name, and a "bmp" picture only the loose
// path.
std::string PackEntryName(const Asset& a) {
  if (a.place == Place::kWavePack) return a.name + ".eog";
  if (a.place == Place::kCg && a.in_picture_pack) return a.name + ".xim";
  return "";
}

}  // namespace demo
