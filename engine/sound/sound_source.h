// Sound sources: one sound's PCM format and data, read from WAVE files and
// Ogg Vorbis files (bare or behind a ZwqHeader), from the voice pack or from
// loose files; and the in-memory sound played on up to ten voices.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/archive/pack_archive.h"
#include "engine/core/binary_stream.h"
#include "engine/core/file_stream.h"
#include "engine/core/string.h"
#include "engine/sound/vorbis_state.h"
#include "platform/sound.h"

class MemoryFile;

// ".eog" wrapper in front of Ogg Vorbis data:
//   "ZWQ", one ignored byte, u32 size of the whole stream decoded to 16-bit
//   interleaved PCM, then the Ogg stream.
struct ZwqHeader {
  static constexpr uint32_t kSize = 8;
  // Larger declared sizes are refused rather than allocated.
  static constexpr uint32_t kMaxDecodedSize = 256u << 20;
};

constexpr int32_t kMaxVoices = 10;

// WAVE file reading shared by the loader and the stream opener.
struct WavChunkInfo {
  plat::WaveFormat format;
  uint32_t data_offset = 0;  // from the start of the WAVE image
  uint32_t data_size = 0;    // clamped to the bytes the image holds
  bool has_data = false;
};
// Accepts PCM with 1-2 channels, 8 or 16 bits, 100..100,000 Hz and a
// consistent block align and byte rate.
bool IsSupportedPcm(const plat::WaveFormat& format);

class SoundSource {
 public:
  SoundSource();
  virtual ~SoundSource();
  SoundSource(const SoundSource&) = delete;
  SoundSource& operator=(const SoundSource&) = delete;

  // 1 when name is an entry of the voice pack, read whole into memory.
  virtual int ReadPackEntry(const char* name, MemoryFile* memory);
  // Applied to every 4096-byte chunk of Ogg data before decoding; leaves the
  // bytes as they are.
  virtual void TransformBlock(uint8_t* buffer, uint32_t length);
  // Back to the constructed values (the attachment to the pack stays).
  virtual void ResetFields();
  virtual void Release();
  virtual void SetPack(PackArchive* pack, String* path);
  virtual uint32_t GetDataSize();
  // The WAVE image of the data, or null without data.
  virtual BinaryStream* SaveWav();
  // 1 loaded; 0 not a usable WAVE file.
  virtual int LoadWav(const char* name);
  // 1 loaded; 0 not Ogg; -1 a broken Ogg stream.
  virtual int LoadOgg(const char* name);
  virtual int GetFadeState();
  virtual void SetResume(const char* name, int32_t level, int32_t loop);
  virtual void Update();

  // Inspection.
  int32_t Kind() const { return kind_; }
  const plat::WaveFormat& Format() const { return format_; }
  const uint8_t* Data() const { return data_.get(); }

 protected:
  // Reads the sound whole: the voice-pack entry, else the file. False when
  // nothing was read.
  bool ReadWhole(const char* name, MemoryFile* memory);
  void FreeData();
  // data size / byte rate x 1000, truncated; 0 without a rate.
  int32_t ComputeLengthMs() const;

  int32_t voice_count_ = -1;
  int32_t length_ms_ = 0;
  int32_t last_position_ms_ = 0;
  int32_t kind_ = 0;  // 0 nothing, 1 WAVE, 2 Ogg Vorbis
  plat::WaveFormat format_;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t data_size_ = 0;
  BinaryStream wave_image_;
  std::unique_ptr<SharedReadFile> stream_file_;
  uint32_t data_start_ = 0;
  int32_t is_stream_ = 0;
  PackArchive* pack_ = nullptr;
  String* pack_path_ = nullptr;
  PackEntry pack_entry_{0, 0, 0};
  VorbisState vorbis_;
};

// Parses a WAVE image in memory: "RIFF", size, "WAVE", then chunks, each
// stepped over by its size rounded up to even. The "fmt " chunk (at least
// 16 bytes) must come before "data". False when it is no usable WAVE.
bool ParseWav(const uint8_t* bytes, uint32_t size, WavChunkInfo* out);

class SoundBuffer : public SoundSource {
 public:
  SoundBuffer();
  ~SoundBuffer() override;

  void Release() override;

  // Sets one standard effect on the voice; null when refused.
  virtual std::unique_ptr<plat::SoundEffect> SetEffect(int32_t voice, plat::SoundEffectKind kind);
  // Stream opening, used by MusicStream; here they open nothing.
  virtual int OpenWavStream(const char* name);
  virtual int OpenOggStream(const char* name);
  virtual int ReadVorbisHeaders();
  virtual uint32_t GetPositionMs(int32_t voice);
  virtual void Attach(PackArchive* pack, String* path, int32_t use_3d, void* window);
  // 1 when the sound was loaded and its voices prepared.
  virtual int Load(const char* name, int32_t voice_count);
  virtual int OpenStream(const char* name);
  virtual void MakeBlank(uint16_t channels, uint32_t rate, uint16_t bits);
  // The voice created or refilled, -1 on failure.
  virtual int32_t CreateVoice(plat::SoundDevice* device);
  virtual plat::SoundResult SetFrequencyAlt(int32_t voice, int32_t hz);
  virtual plat::SoundResult SetFrequency(int32_t voice, int32_t hz);
  virtual plat::SoundResult AddFrequency(int32_t voice, int32_t delta);
  virtual plat::SoundResult SetPanAlt(int32_t voice, int32_t pan);
  virtual plat::SoundResult SetPan(int32_t voice, int32_t pan);
  virtual plat::SoundResult AddPan(int32_t voice, int32_t delta);
  virtual plat::SoundResult PanLeft(int32_t voice);
  virtual plat::SoundResult PanRight(int32_t voice);
  virtual plat::SoundResult SetVolumeAlt(int32_t voice, int32_t level);
  virtual plat::SoundResult SetVolume(int32_t voice, int32_t level);
  virtual plat::SoundResult AddVolume(int32_t voice, int32_t delta);
  // -10000 without the voice.
  virtual int32_t GetVolume(int32_t voice);
  virtual void Play(int32_t voice);
  virtual void PlayLoop(int32_t voice, uint32_t loop_start);
  virtual void PlayLoopAt(int32_t voice, int32_t ms);
  virtual void FadeOut(int32_t voice, int32_t seconds);
  virtual void FadeIn(int32_t voice, int32_t seconds);
  virtual void Stop(int32_t voice);
  virtual void Seek(int32_t voice, int32_t ms);
  virtual void RemoveEffects(int32_t voice);
  // Each returns 1 when the effect was set.
  virtual int SetEcho(int32_t voice, const void* params);
  virtual int SetChorus(int32_t voice, const void* params);
  virtual int SetCompressor(int32_t voice, const void* params);
  virtual int SetDistortion(int32_t voice, const void* params);
  virtual int SetFlanger(int32_t voice, const void* params);
  virtual int SetGargle(int32_t voice, const void* params);
  virtual int SetParamEq(int32_t voice, const void* params);
  virtual int SetReverb(int32_t voice, uint32_t preset, const void* params);
  virtual void Set3DPosition(int32_t voice, const float* position, const float* velocity);
  virtual int IsPlaying(int32_t voice);
  virtual int32_t GetLengthMs();
  virtual int32_t GetLastPositionMs();
  virtual int32_t GetVoiceCount();
  virtual void StopBuffer(int32_t voice);
  virtual void ResumeLoop(int32_t voice, int32_t flag);

  // The voice's buffer, null when the voice does not exist.
  plat::SoundVoice* Voice(int32_t voice) const;

 protected:
  int SetStandardEffect(int32_t voice, plat::SoundEffectKind kind, const void* params);
  // Releases every voice and sizes the arrays to voice_count_ empty entries.
  void PrepareVoices();
  void ReleaseVoices();

  // Reads up to n bytes of the stream file, never past stream_end_; the
  // count read.
  uint32_t ReadStream(void* buffer, uint32_t n);
  // Opens name for streaming: the voice-pack entry (the pack file at the
  // entry), else the file. Sets stream_base_ and stream_end_.
  bool OpenStreamFile(const char* name);
  // Pulls the next chunk of Ogg data into the decoder; false at the end.
  bool FeedChunk();

  std::vector<std::unique_ptr<plat::SoundVoice>> voices_;
  plat::Sound3DBufferParams params_3d_;
  std::vector<std::unique_ptr<plat::Sound3DVoice>> voices_3d_;
  int16_t next_voice_ = 0;
  int32_t use_3d_ = 0;
  void* window_ = nullptr;
  // The byte range of the opened stream in its file: the entry or the file.
  uint32_t stream_base_ = 0;
  uint32_t stream_end_ = 0;
  uint32_t ogg_data_start_ = 0;
};
