/*
 * Routes sound calls addressed by a packed handle to objects in a fixed table. Init must succeed
 * first: it creates the device, sets the primary buffer's format, sizes the table and hands the
 * pack path on. NewBuffer, NewStream and NewBlank fill a free entry and return its index,
 * CreateVoice turns that index into a handle, and the per-handle calls unpack it through Target.
 * When no object is found, such a call does nothing or returns a neutral value. Creating, loading
 * and the Play calls also ask Guarded, so they are refused while sound is disabled or not set up.
 */
#include "engine/sound/sound_manager.h"

#include <algorithm>
#include <new>

#include "platform/message_box.h"

namespace {

constexpr const char* kBoxCaption = "MESSAGE";

void Box(const char* text) { plat::ShowMessageBox(text, kBoxCaption, plat::kMbOk); }

// std::clamp is undefined when lo is above hi, so callers must pass the bounds in ascending order.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

// ---------------------------------------------------------------------------
// SoundManagerBase: the defaults do nothing.

SoundManagerBase::SoundManagerBase() : pack_path_() {}
SoundManagerBase::~SoundManagerBase() = default;

int32_t SoundManagerBase::ReservedQuery() { return 0; }
void SoundManagerBase::PlayLoop(SoundHandle, uint32_t) {}
int32_t SoundManagerBase::GetLengthMs(SoundHandle) { return 0; }
// Unlike its neighbours this default has an effect: it stores the flag. It stops no sound, which
// SoundManager's override adds.
void SoundManagerBase::SetDisabled(int32_t flag) { disabled_ = flag; }
void SoundManagerBase::Free(SoundHandle) {}
void SoundManagerBase::FreeAll() {}
plat::SoundResult SoundManagerBase::SetFrequencyAlt(SoundHandle, int32_t) { return 0; }
plat::SoundResult SoundManagerBase::SetFrequency(SoundHandle, int32_t) { return 0; }
plat::SoundResult SoundManagerBase::AddFrequency(SoundHandle, int32_t) { return 0; }
plat::SoundResult SoundManagerBase::SetPanAlt(SoundHandle, int32_t) { return 0; }
plat::SoundResult SoundManagerBase::SetPan(SoundHandle, int32_t) { return 0; }
plat::SoundResult SoundManagerBase::AddPan(SoundHandle, int32_t) { return 0; }
plat::SoundResult SoundManagerBase::PanLeft(SoundHandle) { return 0; }
plat::SoundResult SoundManagerBase::PanRight(SoundHandle) { return 0; }
plat::SoundResult SoundManagerBase::SetVolumeAlt(SoundHandle, int32_t) { return 0; }
plat::SoundResult SoundManagerBase::SetVolume(SoundHandle, int32_t) { return 0; }
plat::SoundResult SoundManagerBase::AddVolume(SoundHandle, int32_t) { return 0; }
void SoundManagerBase::PlayLoopAt(SoundHandle, int32_t) {}
void SoundManagerBase::FadeOutUnchecked(SoundHandle, int32_t) {}
void SoundManagerBase::FadeIn(SoundHandle, int32_t) {}
void SoundManagerBase::StopAll() {}
// Returns 1 where the neighbouring defaults return 0. That agrees with SoundManager::LoadByName,
// which also answers 1 when it is guarded and loads nothing.
int SoundManagerBase::LoadIntoChannel3(const char*) { return 1; }
void SoundManagerBase::FadeInThreeSeconds(SoundHandle) {}
void SoundManagerBase::FadeOut(SoundHandle, int32_t) {}
void SoundManagerBase::RemoveEffects(SoundHandle) {}
int SoundManagerBase::SetEcho(SoundHandle, const void*) { return 0; }
int SoundManagerBase::SetChorus(SoundHandle, const void*) { return 0; }
int SoundManagerBase::SetCompressor(SoundHandle, const void*) { return 0; }
int SoundManagerBase::SetDistortion(SoundHandle, const void*) { return 0; }
int SoundManagerBase::SetFlanger(SoundHandle, const void*) { return 0; }
int SoundManagerBase::SetGargle(SoundHandle, const void*) { return 0; }
int SoundManagerBase::SetParamEq(SoundHandle, const void*) { return 0; }
int SoundManagerBase::SetReverb(SoundHandle, uint32_t, const void*) { return 0; }
uint32_t SoundManagerBase::GetDataSize(SoundHandle) { return 0; }
int32_t SoundManagerBase::GetLastPositionMs(SoundHandle) { return 0; }

// ---------------------------------------------------------------------------
// SoundManager

SoundManager::SoundManager() = default;

// The qualified name makes plain which Shutdown runs: during destruction a virtual call would not
// reach a subclass anyway. The base members, among them the pack that sound objects point to, are
// destroyed after this body.
SoundManager::~SoundManager() { SoundManager::Shutdown(); }

// Can run more than once, since each step accepts an already empty state. Clearing initialised_
// lets Init run again; disabled_ is left alone, so a manager that was disabled stays so after a
// new Init.
void SoundManager::Shutdown() {
  // Sounds go first because their voices were created from device_, which is released further
  // down.
  FreeAll();
  table_.clear();
  table_size_ = 0;
  primary_.reset();
  listener_.reset();
  device_.reset();
  initialised_ = 0;
}

// Both bounds are tested: table_size_ is the size Init was asked for and table_.size() is what
// really exists. The pointer is borrowed; Free, FreeAll, Shutdown or a LoadByName that replaces a
// stream ends its life.
SoundBuffer* SoundManager::Object(int32_t index) const {
  if (index < 0 || index >= table_size_ || static_cast<size_t>(index) >= table_.size()) {
    return nullptr;
  }
  return table_[static_cast<size_t>(index)].get();
}

// Either output may be null when the caller does not need it. Handle 0x001B0002 gives index 27 and
// voice 2. Both parts come out between 0 and 65535, so neither is negative.
void SoundManager::SplitHandle(SoundHandle handle, int32_t* index, int32_t* voice) const {
  if (index) *index = static_cast<int32_t>(handle >> 16);
  if (voice) *voice = static_cast<int32_t>(handle & 0xFFFF);
}

// Only the index is checked here. The voice number goes on unchecked, and SoundBuffer::Voice turns
// one that is out of range into null.
SoundBuffer* SoundManager::Target(SoundHandle handle, int32_t* voice) const {
  int32_t index = 0;
  SplitHandle(handle, &index, voice);
  return Object(index);
}

// Takes ownership. If the table is full the object is destroyed with the parameter and -1 is
// returned; otherwise the caller gets the index, which still needs CreateVoice before it can be
// played.
int32_t SoundManager::Place(std::unique_ptr<SoundBuffer> object) {
  const int32_t index = FindFreeIndex();
  if (index < 0) return -1;
  table_[static_cast<size_t>(index)] = std::move(object);
  return index;
}

// Needs an index, not a handle. When the object cannot supply a voice it returns -1, and the low
// half of the handle becomes 0xFFFF: index 27 gives 0x001BFFFF. No voice has that number, so later
// calls on a plain SoundBuffer find nothing.
SoundHandle SoundManager::CreateVoice(int32_t index) {
  if (Guarded() || index < 0) return 0;
  SoundBuffer* object = Object(index);
  if (!object) return 0;
  const int32_t voice = object->CreateVoice(device_.get());
  return MakeSoundHandle(index, voice);
}

// The upper limit on voices is tested here, while a count below 1 is refused inside Load. Load's
// result is not passed on, so an index of 0 or more means an entry was taken, not that the sound
// was read.
int32_t SoundManager::NewBuffer(const char* name, int32_t voice_count) {
  if (Guarded() || voice_count > kMaxVoiceCount) return -1;
  // Looks for room before the file is read, so a full table costs no loading. Place searches again
  // and finds the same entry.
  if (FindFreeIndex() < 0) return -1;
  std::unique_ptr<SoundBuffer> object(new (std::nothrow) SoundBuffer);
  if (!object) return -1;
  // Attach must precede Load: it supplies the pack to search and the 3D setting that decides how
  // the voice lists are sized.
  object->Attach(&voice_pack_, &pack_path_, use_3d_, window_);
  object->Load(name, voice_count);
  return Place(std::move(object));
}

// Same steps as NewBuffer, but the entry holds a MusicStream. StopAll and LoadByName later
// recognise it by dynamic_cast, as the table stores base pointers.
int32_t SoundManager::NewStream(const char* name) {
  if (Guarded()) return -1;
  if (FindFreeIndex() < 0) return -1;
  std::unique_ptr<MusicStream> stream(new (std::nothrow) MusicStream);
  if (!stream) return -1;
  stream->Attach(&voice_pack_, &pack_path_, use_3d_, window_);
  stream->OpenStream(name);
  return Place(std::move(stream));
}

// Makes an entry from a format alone, with no file. MakeBlank gives it one voice, so CreateVoice
// always deals with voice 0.
int32_t SoundManager::NewBlank(uint16_t channels, uint32_t rate, uint16_t bits) {
  if (Guarded()) return -1;
  if (FindFreeIndex() < 0) return -1;
  std::unique_ptr<SoundBuffer> object(new (std::nothrow) SoundBuffer);
  if (!object) return -1;
  object->Attach(&voice_pack_, &pack_path_, use_3d_, window_);
  object->MakeBlank(channels, rate, bits);
  return Place(std::move(object));
}

void SoundManager::Play(SoundHandle handle) {
  if (Guarded()) return;
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->Play(voice);
}

void SoundManager::PlayLoop(SoundHandle handle, uint32_t loop_start) {
  if (Guarded()) return;
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->PlayLoop(voice, loop_start);
}

void SoundManager::PlayLoopAt(SoundHandle handle, int32_t loop_start) {
  if (Guarded()) return;
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->PlayLoopAt(voice, loop_start);
}

void SoundManager::Stop(SoundHandle handle) {
  if (Guarded()) return;
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->Stop(voice);
}

// Only the index half of the handle matters. The entry's whole sound is replaced, along with all
// its voices, not just the one named.
int SoundManager::Load(SoundHandle handle, const char* name) {
  int32_t index = 0;
  SplitHandle(handle, &index, nullptr);
  return LoadByName(index, name);
}

// Not guarded, so it still answers while sound is disabled.
int SoundManager::IsPlaying(SoundHandle handle) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->IsPlaying(voice) : 0;
}

int32_t SoundManager::GetLengthMs(SoundHandle handle) {
  SoundBuffer* o = Target(handle, nullptr);
  return o ? o->GetLengthMs() : 0;
}

// The flag is set before stopping. StopAll works on the objects directly and not through Stop,
// which Guarded would already be refusing. Any call stops everything, including one with 0 that
// enables sound again.
void SoundManager::SetDisabled(int32_t flag) {
  disabled_ = flag;
  StopAll();
}

// Frees the whole object whichever voice the handle names, so other handles with the same index go
// dead too. Once the entry is filled again, an old handle reaches the new object.
void SoundManager::Free(SoundHandle handle) {
  int32_t index = 0;
  SplitHandle(handle, &index, nullptr);
  if (!Object(index)) return;
  auto& slot = table_[static_cast<size_t>(index)];
  slot->Release();
  slot.reset();
}

// Empties the entries but keeps the table's size, so indices stay in range and can be reused.
void SoundManager::FreeAll() {
  for (auto& slot : table_) {
    if (!slot) continue;
    slot->Release();
    slot.reset();
  }
}

plat::SoundResult SoundManager::SetFrequencyAlt(SoundHandle handle, int32_t hz) {
  return SetFrequency(handle, hz);
}

plat::SoundResult SoundManager::SetFrequency(SoundHandle handle, int32_t hz) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  if (!o) return 0;
  return o->SetFrequency(voice, Clamp(hz, plat::kFrequencyMin, plat::kFrequencyMax));
}

// The delta is passed on unclamped because it is no absolute value; SoundBuffer clamps the sum of
// current value and delta. AddPan and AddVolume do the same.
plat::SoundResult SoundManager::AddFrequency(SoundHandle handle, int32_t delta) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->AddFrequency(voice, delta) : 0;
}

plat::SoundResult SoundManager::SetPanAlt(SoundHandle handle, int32_t pan) {
  return SetPan(handle, pan);
}

plat::SoundResult SoundManager::SetPan(SoundHandle handle, int32_t pan) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  if (!o) return 0;
  return o->SetPan(voice, Clamp(pan, plat::kPanLeft, plat::kPanRight));
}

plat::SoundResult SoundManager::AddPan(SoundHandle handle, int32_t delta) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->AddPan(voice, delta) : 0;
}

plat::SoundResult SoundManager::PanLeft(SoundHandle handle) {
  return SetPan(handle, plat::kPanLeft);
}

plat::SoundResult SoundManager::PanRight(SoundHandle handle) {
  return SetPan(handle, plat::kPanRight);
}

plat::SoundResult SoundManager::SetVolumeAlt(SoundHandle handle, int32_t level) {
  return SetVolume(handle, level);
}

plat::SoundResult SoundManager::SetVolume(SoundHandle handle, int32_t level) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  if (!o) return 0;
  return o->SetVolume(voice, Clamp(level, plat::kVolumeMin, plat::kVolumeMax));
}

plat::SoundResult SoundManager::AddVolume(SoundHandle handle, int32_t delta) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->AddVolume(voice, delta) : 0;
}

// Not guarded, and FadeOut below behaves the same in this class. How the seconds are used depends
// on the object: a plain SoundBuffer stops at once.
void SoundManager::FadeOutUnchecked(SoundHandle handle, int32_t seconds) {
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->FadeOut(voice, seconds);
}

void SoundManager::FadeIn(SoundHandle handle, int32_t seconds) {
  if (Guarded()) return;
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->FadeIn(voice, seconds);
}

// Walks the table directly, so it works while disabled. An object that never loaded reports a
// voice count of -1, and its inner loop does not run.
void SoundManager::StopAll() {
  for (auto& slot : table_) {
    if (!slot) continue;
    if (auto* stream = dynamic_cast<MusicStream*>(slot.get())) {
      // Stopping everything must not start a stream's successor.
      stream->Halt();
      continue;
    }
    for (int32_t v = 0; v < slot->GetVoiceCount(); ++v) {
      if (slot->IsPlaying(v)) slot->Stop(v);
    }
  }
}

// Entry 3 lies below kFirstFreeIndex, so FindFreeIndex never gives it to another sound.
int SoundManager::LoadIntoChannel3(const char* name) { return LoadByName(3, name); }

// Unlike FadeIn, this does not ask Guarded.
void SoundManager::FadeInThreeSeconds(SoundHandle handle) {
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->FadeIn(voice, 3);
}

void SoundManager::FadeOut(SoundHandle handle, int32_t seconds) {
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->FadeOut(voice, seconds);
}

void SoundManager::RemoveEffects(SoundHandle handle) {
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->RemoveEffects(voice);
}

int SoundManager::SetEcho(SoundHandle handle, const void* params) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->SetEcho(voice, params) : 0;
}

int SoundManager::SetChorus(SoundHandle handle, const void* params) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->SetChorus(voice, params) : 0;
}

int SoundManager::SetCompressor(SoundHandle handle, const void* params) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->SetCompressor(voice, params) : 0;
}

int SoundManager::SetDistortion(SoundHandle handle, const void* params) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->SetDistortion(voice, params) : 0;
}

int SoundManager::SetFlanger(SoundHandle handle, const void* params) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->SetFlanger(voice, params) : 0;
}

int SoundManager::SetGargle(SoundHandle handle, const void* params) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->SetGargle(voice, params) : 0;
}

int SoundManager::SetParamEq(SoundHandle handle, const void* params) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->SetParamEq(voice, params) : 0;
}

int SoundManager::SetReverb(SoundHandle handle, uint32_t preset, const void* params) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->SetReverb(voice, preset, params) : 0;
}

uint32_t SoundManager::GetDataSize(SoundHandle handle) {
  SoundBuffer* o = Target(handle, nullptr);
  return o ? o->GetDataSize() : 0;
}

int32_t SoundManager::GetLastPositionMs(SoundHandle handle) {
  SoundBuffer* o = Target(handle, nullptr);
  return o ? o->GetLastPositionMs() : 0;
}

// Returns 1 on success and 0 on failure. The primary buffer is needed just to obtain the listener
// and is released at once; listener_ stays for the other listener calls.
int SoundManager::Init3DListener() {
  if (!device_) return 0;
  plat::BufferDesc desc;
  desc.flags = plat::kBufPrimary | plat::kBufCtrl3D;
  std::unique_ptr<plat::PrimarySoundBuffer> primary;
  if (plat::SoundFailed(device_->CreatePrimaryBuffer(desc, &primary)) || !primary) return 0;
  const plat::SoundResult r = primary->GetListener(&listener_);
  primary.reset();
  if (plat::SoundFailed(r) || !listener_) {
    // A failed call may still have filled the pointer. Resetting it keeps the rule that a non-null
    // listener_ is usable, which the later calls test.
    listener_.reset();
    return 0;
  }
  listener_params_ = plat::Sound3DListenerParams{};
  listener_params_.size = 64;
  // The listener faces along positive z with positive y upwards. DirectSound wants these two
  // vectors at right angles.
  listener_params_.orient_front = {0, 0, 1};
  listener_params_.orient_top = {0, 1, 0};
  // In DirectSound a factor of 1 means distances in metres and real-world rolloff and Doppler
  // shift.
  listener_params_.distance_factor = 1.0f;
  listener_params_.rolloff_factor = 1.0f;
  listener_params_.doppler_factor = 1.0f;
  listener_->SetAllParameters(listener_params_, plat::k3DDeferred);
  // The parameters above were set as deferred, so without this commit they would wait for the next
  // Commit3D.
  listener_->CommitDeferredSettings();
  return 1;
}

// Searches upwards and returns the first empty entry. With a table of 30 entries it can return 27,
// 28 or 29; with 27 or fewer it always returns -1. Nothing is reserved, so the answer holds only
// until the next placement.
int32_t SoundManager::FindFreeIndex() {
  for (int32_t i = kFirstFreeIndex; i < table_size_ && static_cast<size_t>(i) < table_.size();
       ++i) {
    if (!table_[static_cast<size_t>(i)]) return i;
  }
  return -1;
}

// Puts one single-voice sound in a chosen entry, replacing what is there. Any index within the
// table is accepted, including those FindFreeIndex hands out. A guarded manager returns 1 without
// loading, so 1 alone does not prove the sound is present.
int SoundManager::LoadByName(int32_t index, const char* name) {
  if (Guarded()) return 1;
  if (index < 0 || index >= table_size_ || static_cast<size_t>(index) >= table_.size()) return 0;
  auto& slot = table_[static_cast<size_t>(index)];
  if (slot && dynamic_cast<MusicStream*>(slot.get())) {
    // A channel loaded by name holds an in-memory sound, never a stream.
    slot->Release();
    slot.reset();
  }
  if (!slot) {
    slot.reset(new (std::nothrow) SoundBuffer);
    if (!slot) return 0;
    // Needed for a new object only; one that is reused keeps the pack, path and 3D setting it was
    // given before.
    slot->Attach(&voice_pack_, &pack_path_, use_3d_, window_);
  }
  slot->Stop(0);
  slot->Release();
  slot->Load(name, 1);
  // This also covers a failed Load: Release left no voices, so CreateVoice returns -1 and the
  // result is 0. On success the voice is 0, and the handle is the index shifted left by 16.
  return slot->CreateVoice(device_.get()) >= 0 ? 1 : 0;
}

// primary_ holds the buffer during this call only. Every success code is turned into kDsOk, so
// callers see either a failure or exactly that value.
plat::SoundResult SoundManager::SetPrimaryFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  if (!device_) return plat::kCoENotInitialized;
  plat::BufferDesc desc;
  desc.flags = plat::kBufPrimary;
  plat::SoundResult r = device_->CreatePrimaryBuffer(desc, &primary_);
  if (plat::SoundFailed(r)) return r;
  r = primary_->SetFormat(plat::PcmFormat(channels, rate, bits));
  primary_.reset();
  return plat::SoundFailed(r) ? r : plat::kDsOk;
}

// Steps run in order of dependence, and initialised_ is set last, so Guarded refuses work until
// all have succeeded. A second call while initialised returns at once and ignores its arguments.
plat::SoundResult SoundManager::Init(void* window, const char* pack_path, int32_t use_3d,
                                     int32_t table_size, uint32_t cooperative_level,
                                     uint16_t channels, uint32_t rate, uint16_t bits) {
  if (initialised_) return plat::kDsOk;
  use_3d_ = use_3d;
  window_ = window;
  plat::SoundResult r = plat::CreateSoundDevice(&device_);
  if (plat::SoundFailed(r) || !device_) {
    device_.reset();
    return plat::SoundFailed(r) ? r : plat::kEFail;
  }
  // The level has to precede the format: DirectSound lets only a caller with a sufficient
  // cooperative level set the primary buffer's format.
  const plat::SoundResult level = device_->SetCooperativeLevel(window, cooperative_level);
  if (plat::SoundFailed(level)) {
    Box("DS CooperativeLevl Set FALSE");
    device_.reset();
    return level;
  }
  if (plat::SoundFailed(SetPrimaryFormat(channels, rate, bits))) {
    Box("PRIMARY BUFFER CREATE FAILED!");
    device_.reset();
    return plat::kEFail;
  }
  // The bound is checked before resizing: 65536 entries give a highest index of 65535, the largest
  // a handle can carry. A negative size must not reach the cast to size_t, where it would become
  // huge.
  bool table_ok = table_size >= 0 && table_size <= kMaxTableSize;
  if (table_ok) {
    try {
      table_.clear();
      table_.resize(static_cast<size_t>(table_size));
    } catch (const std::bad_alloc&) {
      table_ok = false;
    }
  }
  if (!table_ok) {
    Box("MEMORY GET FAILED");
    table_.clear();
    device_.reset();
    return plat::kEFail;
  }
  table_size_ = table_size;
  // A null or empty path means no pack. pack_path_ is then empty, and lookups go to loose files.
  if (pack_path && *pack_path) voice_pack_.Open(pack_path);
  pack_path_.Assign(pack_path ? pack_path : "");
  if (use_3d_ == 1 && Init3DListener() != 1) {
    Box("DS 3D LISTENER FALSE");
    return plat::kEFail;
  }
  initialised_ = 1;
  return level;
}

int32_t SoundManager::IsInitialised() { return initialised_; }

void SoundManager::SetResume(SoundHandle handle, const char* name, int32_t level, int32_t loop) {
  if (Guarded()) return;
  if (SoundBuffer* o = Target(handle, nullptr)) o->SetResume(name, level, loop);
}

// A missing object reads as the quietest level, not as 0, which DirectSound treats as full volume.
int32_t SoundManager::GetVolume(SoundHandle handle) {
  int32_t voice = 0;
  SoundBuffer* o = Target(handle, &voice);
  return o ? o->GetVolume(voice) : plat::kVolumeMin;
}

void SoundManager::Seek(SoundHandle handle, int32_t ms) {
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->Seek(voice, ms);
}

void SoundManager::Update(SoundHandle handle) {
  if (Guarded()) return;
  if (SoundBuffer* o = Target(handle, nullptr)) o->Update();
}

void SoundManager::StopStreamBuffer(SoundHandle handle) {
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->StopBuffer(voice);
}

void SoundManager::ResumeStreamLoop(SoundHandle handle, int32_t flag) {
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->ResumeLoop(voice, flag);
}

void SoundManager::Set3DPosition(SoundHandle handle, const float* position,
                                 const float* velocity) {
  int32_t voice = 0;
  if (SoundBuffer* o = Target(handle, &voice)) o->Set3DPosition(voice, position, velocity);
}

int SoundManager::GetFadeState(SoundHandle handle) {
  SoundBuffer* o = Target(handle, nullptr);
  return o ? o->GetFadeState() : 0;
}

// Applies all waiting deferred 3D settings together, both the listener's and those made by
// Set3DPosition. Call it after a batch of moves; until then they are not heard.
void SoundManager::Commit3D() {
  if (use_3d_ == 1 && listener_) listener_->CommitDeferredSettings();
}

// The size field is filled first because DirectSound checks it before writing the rest. With no
// listener the other fields keep the caller's values.
void SoundManager::GetListener(plat::Sound3DListenerParams* out) {
  if (!out) return;
  out->size = 64;
  if (listener_) listener_->GetAllParameters(out);
}

void SoundManager::SetListener(const plat::Sound3DListenerParams& params) {
  if (listener_) listener_->SetAllParameters(params, plat::k3DDeferred);
}

void SoundManager::SetListenerPosition(float x, float y, float z) {
  if (listener_) listener_->SetPosition(x, y, z, plat::k3DDeferred);
}

// Takes the front vector only. Up is fixed at positive y, so the direction should not point
// straight up or down.
void SoundManager::SetListenerOrientation(float x, float y, float z) {
  if (listener_) listener_->SetOrientation(x, y, z, 0.0f, 1.0f, 0.0f, plat::k3DDeferred);
}
