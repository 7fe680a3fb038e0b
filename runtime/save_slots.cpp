/*
 * Keeps the live game and the table of slots in memory, and moves the table to and from one
 * scrambled file. A save stamps the live record, copies it into its slot and then writes the whole
 * table, so each write carries every slot. Reading goes the other way: decode, copy over the
 * table, then bring the records into range before their counts and indices are used. Copying a
 * slot to the live state rereads the file first, so what the file holds replaces what the slot had
 * in memory.
 */
#include "runtime/save_slots.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/memory_file.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

std::string SaveFilePath() { return plat::ProgramFolder() + SaveSlots::kFileName; }

template <size_t N>
void Terminate(char (&text)[N]) {
  text[N - 1] = 0;
}
// An array of strings picks this more specialised overload, so each row is cut at its own last
// byte.
template <size_t M, size_t N>
void Terminate(char (&texts)[M][N]) {
  for (auto& t : texts) t[N - 1] = 0;
}

bool ValidSlot(int n) { return n >= 0 && n < SaveSlots::kSlotCount; }

}  // namespace

SaveSlots::SaveSlots() {
  std::memset(&live, 0, sizeof live);
  live.fullAnimeEnabled = 1;
  std::memset(slots, 0, sizeof slots);
}

void SaveSlots::ClearLive() {
  std::memset(&live, 0, sizeof live);
  live.fullAnimeEnabled = 1;
}

int SaveSlots::ClearSlot(int n) {
  if (!ValidSlot(n)) return 0;
  std::memset(&slots[n], 0, sizeof slots[n]);
  slots[n].fullAnimeEnabled = 1;
  return 1;
}

void SaveSlots::Sanitize(GameState& s) {
  Terminate(s.saveTitle);
  Terminate(s.saveMemo);
  Terminate(s.saveComment);
  Terminate(s.backgroundName);
  Terminate(s.layerPictureNames);
  Terminate(s.channelNames);
  Terminate(s.cgLoadNames);
  Terminate(s.movieName);
  Terminate(s.stringVariables);
  // A full stack is legal, so the depth itself is the cap: a stored 200 becomes 10.
  s.gosubDepth = std::min<uint8_t>(s.gosubDepth, kMaxGosubDepth);
  s.layerCount = std::clamp(s.layerCount, 0, kMaxLayers);
  for (int32_t& layer : s.layerOrder)
    if (layer < -1 || layer >= kMaxLayers) layer = -1;
  // The next colour-mode entry: 0..20 (20 only once every layer is placed).
  s.colourModeIndex = std::clamp(s.colourModeIndex, 0, kMaxLayers);
  s.flowFlagLogCount = std::clamp(s.flowFlagLogCount, 0, kMaxFlowFlags);
  // Effect types are bytes from the scenario.
  if (s.envEffectType < 0 || s.envEffectType > 255) s.envEffectType = 0;
}

bool SaveSlots::WriteFile() {
  MemoryFile plain;
  plain.Allocate(kPayloadSize);
  if (!plain.Data()) return false;
  plain.Write(slots, kPayloadSize);
  MemoryFile scrambled;
  if (scrambler_.EncodeFile(&plain, &scrambled) != kOk || !scrambled.Data()) return false;
  std::string path = SaveFilePath();
  return plat::WriteFileAtomic(path.c_str(), scrambled.Data(), scrambled.Size());
}

int SaveSlots::ReadFile() {
  std::string path = SaveFilePath();
  MemoryFile file;
  if (file.LoadFromFile(path.c_str(), 0) != kOk) return 0;
  MemoryFile decoded;
  // Decoding goes into a separate buffer, so a failure returns before any slot is touched.
  if (scrambler_.DecodeFile(&file, &decoded) != kOk || !decoded.Data()) return 0;
  // A shorter payload fills the first slots only.
  uint32_t n = std::min(decoded.Size(), kPayloadSize);
  std::memcpy(reinterpret_cast<uint8_t*>(slots), decoded.Data(), n);
  for (GameState& s : slots) Sanitize(s);
  return 1;
}

int SaveSlots::SaveToSlot(int n) {
  if (!ValidSlot(n)) return 0;
  const plat::LocalTime local = plat::LocalNow();
  live.saveYear = static_cast<uint16_t>(local.year);
  live.saveMonth = static_cast<uint8_t>(local.month);
  live.saveDay = static_cast<uint8_t>(local.day);
  live.saveHour = static_cast<uint8_t>(local.hour);
  live.saveMinute = static_cast<uint8_t>(local.minute);

  uint32_t now = plat::TimeMs();
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x00000300 is 1024
  // ms, which adds 1 second.
  live.playSeconds += (now - *stamp_) / 1000u;
  *stamp_ = now;

  // Set before the copy, because LoadGame() refuses a slot whose used is not 1.
  live.used = 1;
  slots[n] = live;
  return WriteFile() ? 1 : 0;
}

int SaveSlots::CopySlotToLive(int n) {
  if (!ValidSlot(n)) return 0;
  if (ReadFile() == 0) return 0;
  live = slots[n];
  return 1;
}
