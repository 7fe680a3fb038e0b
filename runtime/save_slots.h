// The live game state and the 300 save slots, stored together, scrambled, in
// "nx_save.sav" beside the program.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/archive/scrambler.h"

class AnimeOverlay;
class ChoiceWindow;
class GameApp;
class MessageWindow;

// The record of one game; also the record layout of the save file.
struct GameState {
  uint8_t used;
  uint8_t spare1;
  uint16_t saveYear;
  uint8_t saveMonth;
  uint8_t saveDay;
  uint8_t saveHour;
  uint8_t saveMinute;
  char saveTitle[141];
  char saveMemo[101];
  char saveComment[466];
  uint8_t spare716[140];
  int32_t vmInstruction;
  int32_t vmTextOffset;
  uint8_t musicTrack;
  uint8_t gosubDepth;
  uint8_t spare866[2];
  int32_t gosubReturns[10];
  uint8_t awaitingScreen;
  uint8_t layerOrderTracking;
  char backgroundName[260];
  uint8_t backgroundIsFill;
  uint8_t layerSlot[20];
  uint8_t spare1191;
  int32_t layerX[20];
  int32_t layerY[20];
  char layerPictureNames[20][20];
  int32_t envEffectType;
  char channelNames[31][260];
  char cgLoadNames[20][260];
  char movieName[260];
  int32_t movieRect[4];
  int32_t layerCount;
  int32_t layerOrder[20];
  int32_t colourModeIndex;
  int32_t colourModes[20];
  uint8_t colourModeArgA[20];
  uint8_t colourModeArgB[20];
  uint8_t colourModeArgC[20];
  int32_t localFlags[800];
  char stringVariables[121][101];
  uint8_t spare30941[3];
  int32_t fullAnimeEnabled;
  int32_t flowFlagLog[800];
  int32_t flowFlagLogCount;
  uint32_t playSeconds;
  uint8_t spare34156[4];
};

static_assert(std::endian::native == std::endian::little, "the record is stored as it lies in memory");
static_assert(sizeof(GameState) == 34160);
static_assert(offsetof(GameState, saveYear) == 2);
static_assert(offsetof(GameState, saveTitle) == 8);
static_assert(offsetof(GameState, saveMemo) == 149);
static_assert(offsetof(GameState, saveComment) == 250);
static_assert(offsetof(GameState, vmInstruction) == 856);
static_assert(offsetof(GameState, musicTrack) == 864);
static_assert(offsetof(GameState, gosubReturns) == 868);
static_assert(offsetof(GameState, awaitingScreen) == 908);
static_assert(offsetof(GameState, backgroundName) == 910);
static_assert(offsetof(GameState, backgroundIsFill) == 1170);
static_assert(offsetof(GameState, layerSlot) == 1171);
static_assert(offsetof(GameState, layerX) == 1192);
static_assert(offsetof(GameState, layerY) == 1272);
static_assert(offsetof(GameState, layerPictureNames) == 1352);
static_assert(offsetof(GameState, envEffectType) == 1752);
static_assert(offsetof(GameState, channelNames) == 1756);
static_assert(offsetof(GameState, cgLoadNames) == 9816);
static_assert(offsetof(GameState, movieName) == 15016);
static_assert(offsetof(GameState, movieRect) == 15276);
static_assert(offsetof(GameState, layerCount) == 15292);
static_assert(offsetof(GameState, layerOrder) == 15296);
static_assert(offsetof(GameState, colourModeIndex) == 15376);
static_assert(offsetof(GameState, colourModes) == 15380);
static_assert(offsetof(GameState, colourModeArgA) == 15460);
static_assert(offsetof(GameState, colourModeArgB) == 15480);
static_assert(offsetof(GameState, colourModeArgC) == 15500);
static_assert(offsetof(GameState, localFlags) == 15520);
static_assert(offsetof(GameState, stringVariables) == 18720);
static_assert(offsetof(GameState, fullAnimeEnabled) == 30944);
static_assert(offsetof(GameState, flowFlagLog) == 30948);
static_assert(offsetof(GameState, flowFlagLogCount) == 34148);
static_assert(offsetof(GameState, playSeconds) == 34152);

class SaveSlots {
 public:
  static constexpr int kSlotCount = 300;
  static constexpr int kFirstQuickSlot = 290;
  static constexpr uint32_t kRecordSize = sizeof(GameState);
  static constexpr uint32_t kPayloadSize = kRecordSize * kSlotCount;  // 10,248,000
  static constexpr const char* kFileName = "nx_save.sav";
  static constexpr int kMaxGosubDepth = 10;
  static constexpr int kMaxLayers = 20;
  static constexpr int kMaxFlowFlags = 800;

  SaveSlots();
  virtual ~SaveSlots() = default;

  // A new game: everything zero, full animations on.
  void ClearLive();
  // Empties slot n (0..299); 1, or 0 for another n. The file is not written.
  int ClearSlot(int n);
  // Writes all 300 slots by atomic replace; false (old file untouched) when
  // the file could not be written.
  bool WriteFile();
  // Reads the save file into the slots: 1, or 0 (slots unchanged) when there
  // is no readable file. Loaded records are brought back into range.
  int ReadFile();
  // Saves the live state into slot n and writes the file: 1; 0 for another n
  // or when the file could not be written (the slot in memory holds the save).
  int SaveToSlot(int n);
  // Rereads the file, then copies slot n into the live state: 1, or 0.
  int CopySlotToLive(int n);
  // Restores the game of slot n: the live state, backlog, music, sounds,
  // the scene and (for a quick slot) the cut movie, then resumes the
  // scenario. 1, or 2 when it resumed at a choice or screen command's own
  // instruction; -1 for another n, an empty slot, a save file that can't
  // be read, or a slot with a code offset, layer slot or movie rectangle
  // out of range (then nothing has changed).
  int LoadGame(int n, GameApp& app, MessageWindow& message, AnimeOverlay& overlay,
               ChoiceWindow& choice);

  // The clock value of the last save (the application's play-time stamp);
  // start-up sets it to the clock of the start.
  void BindPlayTimeStamp(uint32_t* stamp) { stamp_ = stamp ? stamp : &own_stamp_; }

  // Forces terminators and brings counts and indices into range, so a
  // damaged or hostile record can't send its readers outside a table.
  static void Sanitize(GameState& state);

  GameState live{};
  GameState slots[kSlotCount]{};

 private:
  FileScrambler scrambler_;
  uint32_t own_stamp_ = 0;
  uint32_t* stamp_ = &own_stamp_;
};
