// The sound manager: the sound device and a fixed table of sound objects
// (in-memory sounds and music streams), addressed by SoundHandle.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/archive/pack_archive.h"
#include "engine/core/string.h"
#include "engine/sound/music_stream.h"
#include "engine/sound/sound_source.h"
#include "platform/sound.h"

// High 16 bits: the object's index in the table; low 16 bits: the voice.
using SoundHandle = uint32_t;

// Index 27 and voice 2 give 0x001B0002. The mask keeps a negative voice from spilling into the
// index half: voice -1 becomes 0xFFFF and the index survives.
inline SoundHandle MakeSoundHandle(int32_t index, int32_t voice) {
  return static_cast<uint32_t>(index) << 16 | (static_cast<uint32_t>(voice) & 0xFFFF);
}

// The interface callers use, with do-nothing defaults for everything that is not pure virtual. A
// subclass must supply starting, stopping, loading, creation and shutdown; the rest it may leave
// out.
class SoundManagerBase {
 public:
  // Indices below this are channels the callers choose; the manager hands
  // out the others.
  static constexpr int32_t kFirstFreeIndex = 27;

  SoundManagerBase();
  // Virtual, so that deleting through a base pointer also runs SoundManager's shutdown.
  virtual ~SoundManagerBase();
  // Sound objects keep pointers to voice_pack_ and pack_path_, so a manager has to stay at one
  // address for as long as they live.
  SoundManagerBase(const SoundManagerBase&) = delete;
  SoundManagerBase& operator=(const SoundManagerBase&) = delete;

  virtual int32_t ReservedQuery();
  virtual void Shutdown() = 0;
  // Takes a table index from one of the New calls and returns a handle. Repeated calls on one
  // index step through that sound's voices, which lets it overlap itself.
  virtual SoundHandle CreateVoice(int32_t index) = 0;
  // Returns an index, or -1 when refused. An index is not yet a handle: passing 27 to Play would
  // mean entry 0, voice 27.
  virtual int32_t NewBuffer(const char* name, int32_t voice_count) = 0;
  virtual int32_t NewStream(const char* name) = 0;
  virtual void Play(SoundHandle handle) = 0;
  virtual void PlayLoop(SoundHandle handle, uint32_t loop_start);
  virtual void Stop(SoundHandle handle) = 0;
  // Takes a handle but uses only its index half in SoundManager.
  virtual int Load(SoundHandle handle, const char* name) = 0;
  virtual int IsPlaying(SoundHandle handle) = 0;
  virtual int32_t GetLengthMs(SoundHandle handle);
  // Nonzero disables sound. SoundManager also stops everything on each call, whatever the flag.
  virtual void SetDisabled(int32_t flag);
  // Ends the whole entry, not one voice of it.
  virtual void Free(SoundHandle handle);
  virtual void FreeAll();
  // SoundManager forwards the Alt setters to the plain ones, so an override of the plain version
  // covers both.
  virtual plat::SoundResult SetFrequencyAlt(SoundHandle handle, int32_t hz);
  virtual plat::SoundResult SetFrequency(SoundHandle handle, int32_t hz);
  virtual plat::SoundResult AddFrequency(SoundHandle handle, int32_t delta);
  virtual plat::SoundResult SetPanAlt(SoundHandle handle, int32_t pan);
  virtual plat::SoundResult SetPan(SoundHandle handle, int32_t pan);
  virtual plat::SoundResult AddPan(SoundHandle handle, int32_t delta);
  virtual plat::SoundResult PanLeft(SoundHandle handle);
  virtual plat::SoundResult PanRight(SoundHandle handle);
  virtual plat::SoundResult SetVolumeAlt(SoundHandle handle, int32_t level);
  virtual plat::SoundResult SetVolume(SoundHandle handle, int32_t level);
  virtual plat::SoundResult AddVolume(SoundHandle handle, int32_t delta);
  virtual void PlayLoopAt(SoundHandle handle, int32_t loop_start);
  // SoundManager does the same work for this and for FadeOut.
  virtual void FadeOutUnchecked(SoundHandle handle, int32_t seconds);
  virtual void FadeIn(SoundHandle handle, int32_t seconds);
  virtual void StopAll();
  virtual int LoadIntoChannel3(const char* name);
  virtual void FadeInThreeSeconds(SoundHandle handle);
  virtual void FadeOut(SoundHandle handle, int32_t seconds);
  virtual void RemoveEffects(SoundHandle handle);
  virtual int SetEcho(SoundHandle handle, const void* params);
  virtual int SetChorus(SoundHandle handle, const void* params);
  virtual int SetCompressor(SoundHandle handle, const void* params);
  virtual int SetDistortion(SoundHandle handle, const void* params);
  virtual int SetFlanger(SoundHandle handle, const void* params);
  virtual int SetGargle(SoundHandle handle, const void* params);
  virtual int SetParamEq(SoundHandle handle, const void* params);
  // preset counts only when params is null; otherwise the parameters decide.
  virtual int SetReverb(SoundHandle handle, uint32_t preset, const void* params);
  virtual uint32_t GetDataSize(SoundHandle handle);
  virtual int32_t GetLastPositionMs(SoundHandle handle);

  int32_t IsDisabled() const { return disabled_; }
  // Hands out the pack itself, not a copy, so changes made through it affect every later lookup by
  // the sound objects.
  PackArchive& VoicePack() { return voice_pack_; }
  const String& PackPath() const { return pack_path_; }

 protected:
  // Every sound object is attached to this archive and to pack_path_ by address. They must outlive
  // the table, which holds because members of the base class are destroyed after those of the
  // derived one.
  PackArchive voice_pack_;
  void* window_ = nullptr;
  // Any nonzero value counts as disabled. Shutdown does not reset it.
  int32_t disabled_ = 0;
  String pack_path_;
};

// The working manager. It owns the device, the listener and every object in the table; callers
// hold only indices and handles, which do not keep anything alive.
class SoundManager : public SoundManagerBase {
 public:
  // NewBuffer refuses more voices than this. Each voice gets its own device buffer with a full
  // copy of the samples.
  static constexpr int32_t kMaxVoiceCount = 10;
  // Indices must fit the 16 bits of a handle.
  static constexpr int32_t kMaxTableSize = 0x10000;

  SoundManager();
  ~SoundManager() override;

  void Shutdown() override;
  SoundHandle CreateVoice(int32_t index) override;
  int32_t NewBuffer(const char* name, int32_t voice_count) override;
  int32_t NewStream(const char* name) override;
  void Play(SoundHandle handle) override;
  void PlayLoop(SoundHandle handle, uint32_t loop_start) override;
  void Stop(SoundHandle handle) override;
  int Load(SoundHandle handle, const char* name) override;
  int IsPlaying(SoundHandle handle) override;
  int32_t GetLengthMs(SoundHandle handle) override;
  void SetDisabled(int32_t flag) override;
  void Free(SoundHandle handle) override;
  void FreeAll() override;
  plat::SoundResult SetFrequencyAlt(SoundHandle handle, int32_t hz) override;
  plat::SoundResult SetFrequency(SoundHandle handle, int32_t hz) override;
  plat::SoundResult AddFrequency(SoundHandle handle, int32_t delta) override;
  plat::SoundResult SetPanAlt(SoundHandle handle, int32_t pan) override;
  plat::SoundResult SetPan(SoundHandle handle, int32_t pan) override;
  plat::SoundResult AddPan(SoundHandle handle, int32_t delta) override;
  plat::SoundResult PanLeft(SoundHandle handle) override;
  plat::SoundResult PanRight(SoundHandle handle) override;
  plat::SoundResult SetVolumeAlt(SoundHandle handle, int32_t level) override;
  plat::SoundResult SetVolume(SoundHandle handle, int32_t level) override;
  plat::SoundResult AddVolume(SoundHandle handle, int32_t delta) override;
  void PlayLoopAt(SoundHandle handle, int32_t loop_start) override;
  void FadeOutUnchecked(SoundHandle handle, int32_t seconds) override;
  void FadeIn(SoundHandle handle, int32_t seconds) override;
  void StopAll() override;
  int LoadIntoChannel3(const char* name) override;
  void FadeInThreeSeconds(SoundHandle handle) override;
  void FadeOut(SoundHandle handle, int32_t seconds) override;
  void RemoveEffects(SoundHandle handle) override;
  int SetEcho(SoundHandle handle, const void* params) override;
  int SetChorus(SoundHandle handle, const void* params) override;
  int SetCompressor(SoundHandle handle, const void* params) override;
  int SetDistortion(SoundHandle handle, const void* params) override;
  int SetFlanger(SoundHandle handle, const void* params) override;
  int SetGargle(SoundHandle handle, const void* params) override;
  int SetParamEq(SoundHandle handle, const void* params) override;
  int SetReverb(SoundHandle handle, uint32_t preset, const void* params) override;
  uint32_t GetDataSize(SoundHandle handle) override;
  int32_t GetLastPositionMs(SoundHandle handle) override;

  virtual int Init3DListener();
  // Returns -1 when no entry from kFirstFreeIndex upwards is empty.
  virtual int32_t FindFreeIndex();
  // Either output pointer may be null.
  virtual void SplitHandle(SoundHandle handle, int32_t* index, int32_t* voice) const;
  // Returns 1 on success or when guarded, and 0 for an index outside the table or a failed load.
  virtual int LoadByName(int32_t index, const char* name);
  // An HRESULT: 0 on success (also when already initialised).
  virtual plat::SoundResult Init(void* window, const char* pack_path, int32_t use_3d,
                                 int32_t table_size, uint32_t cooperative_level,
                                 uint16_t channels, uint32_t rate, uint16_t bits);
  virtual int32_t IsInitialised();
  // Returns an index like NewBuffer, or -1.
  virtual int32_t NewBlank(uint16_t channels, uint32_t rate, uint16_t bits);
  virtual void SetResume(SoundHandle handle, const char* name, int32_t level, int32_t loop);
  // -10000 for an empty entry.
  virtual int32_t GetVolume(SoundHandle handle);
  virtual void Seek(SoundHandle handle, int32_t ms);
  virtual void Update(SoundHandle handle);
  virtual void StopStreamBuffer(SoundHandle handle);
  virtual void ResumeStreamLoop(SoundHandle handle, int32_t flag);
  virtual void Set3DPosition(SoundHandle handle, const float* position, const float* velocity);
  virtual int GetFadeState(SoundHandle handle);
  // Deferred 3D changes, the listener's as well as the voices', wait for this call.
  virtual void Commit3D();
  virtual void GetListener(plat::Sound3DListenerParams* out);
  virtual void SetListener(const plat::Sound3DListenerParams& params);
  // Deferred: takes effect at the next Commit3D.
  virtual void SetListenerPosition(float x, float y, float z);
  virtual void SetListenerOrientation(float x, float y, float z);

  // The object at index, null for an empty entry or an index outside the
  // table.
  SoundBuffer* Object(int32_t index) const;
  // Counts all entries, used or empty, and is 0 before Init and after Shutdown.
  int32_t TableSize() const { return table_size_; }
  // Borrowed; null until Init creates the device and again after Shutdown.
  plat::SoundDevice* Device() const { return device_.get(); }

 private:
  // Guarded operations do nothing while disabled or not initialised.
  bool Guarded() const { return disabled_ != 0 || initialised_ == 0; }
  // The object named by a handle and its voice.
  SoundBuffer* Target(SoundHandle handle, int32_t* voice) const;
  plat::SoundResult SetPrimaryFormat(uint16_t channels, uint32_t rate, uint16_t bits);
  int32_t Place(std::unique_ptr<SoundBuffer> object);

  // Must outlive the voices in table_. Members are destroyed in reverse order of declaration, so
  // the table would go first even without Shutdown.
  std::unique_ptr<plat::SoundDevice> device_;
  // Null unless 3D was asked for and set up; the listener calls test it and do nothing without it.
  std::unique_ptr<plat::Sound3DListener> listener_;
  plat::Sound3DListenerParams listener_params_;
  // Filled only while SetPrimaryFormat runs.
  std::unique_ptr<plat::PrimarySoundBuffer> primary_;
  // Owns the sounds, with null marking a free entry. It is sized once in Init and does not grow as
  // sounds are added.
  std::vector<std::unique_ptr<SoundBuffer>> table_;
  // Set after table_ has been resized, so an index below it has an entry behind it.
  int32_t table_size_ = 0;
  int32_t initialised_ = 0;
  // Copied into each object by Attach. The listener is set up and committed only when this is
  // exactly 1.
  int32_t use_3d_ = 0;
};
