// Sound device (stands in for DirectSound 8): our own mixer that plays
// secondary buffers into one 44,100 Hz, 16-bit stereo output.
//
// Results are the HRESULT values the callers know (0 success, negative
// failure), so a caller can name an error in a message box.
#pragma once
#include <cstdint>
#include <memory>

namespace plat {

using SoundResult = int32_t;

constexpr SoundResult kDsOk = 0;
constexpr SoundResult kDsErrInvalidParam = static_cast<int32_t>(0x80070057);
constexpr SoundResult kDsErrInvalidCall = static_cast<int32_t>(0x88780032);
constexpr SoundResult kDsErrPrioLevelNeeded = static_cast<int32_t>(0x88780046);
constexpr SoundResult kDsErrBufferLost = static_cast<int32_t>(0x88780096);
constexpr SoundResult kDsErrControlUnavail = static_cast<int32_t>(0x8878001E);
constexpr SoundResult kDsErrBadFormat = static_cast<int32_t>(0x88780064);
constexpr SoundResult kDsErrNoDriver = static_cast<int32_t>(0x88780078);
constexpr SoundResult kDsErrOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr SoundResult kDsErrUnsupported = static_cast<int32_t>(0x80004001);
constexpr SoundResult kDsErrNoInterface = static_cast<int32_t>(0x80004002);
constexpr SoundResult kDsErrObjectNotFound = static_cast<int32_t>(0x88781161);
constexpr SoundResult kEFail = static_cast<int32_t>(0x80004005);
constexpr SoundResult kCoENotInitialized = static_cast<int32_t>(0x800401F0);

inline bool SoundFailed(SoundResult r) { return r < 0; }

// The one output format of the mixer.
constexpr uint32_t kMixRate = 44100;
constexpr uint32_t kMixChannels = 2;

// Cooperative levels.
constexpr uint32_t kCoopNormal = 1;
constexpr uint32_t kCoopPriority = 2;
constexpr uint32_t kCoopExclusive = 3;
constexpr uint32_t kCoopWritePrimary = 4;

// Buffer capabilities (BufferDesc::flags).
constexpr uint32_t kBufPrimary = 0x1;
constexpr uint32_t kBufStatic = 0x2;
constexpr uint32_t kBufLocHardware = 0x4;
constexpr uint32_t kBufLocSoftware = 0x8;
constexpr uint32_t kBufCtrl3D = 0x10;
constexpr uint32_t kBufCtrlFrequency = 0x20;
constexpr uint32_t kBufCtrlPan = 0x40;
constexpr uint32_t kBufCtrlVolume = 0x80;
constexpr uint32_t kBufCtrlPositionNotify = 0x100;
constexpr uint32_t kBufCtrlFx = 0x200;
constexpr uint32_t kBufStickyFocus = 0x4000;
constexpr uint32_t kBufGlobalFocus = 0x8000;
constexpr uint32_t kBufGetCurrentPosition2 = 0x10000;

constexpr uint32_t kPlayLooping = 0x1;

constexpr uint32_t kStatusPlaying = 0x1;
constexpr uint32_t kStatusBufferLost = 0x2;
constexpr uint32_t kStatusLooping = 0x4;

constexpr uint32_t kLockFromWriteCursor = 0x1;
constexpr uint32_t kLockEntireBuffer = 0x2;

constexpr int32_t kVolumeMin = -10000;  // silence
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 100000;
constexpr uint32_t kBufferBytesMin = 4;
constexpr uint32_t kBufferBytesMax = 0x0FFFFFFF;

constexpr uint16_t kFormatPcm = 1;

// A PCM format record, as in a WAVE file's "fmt " chunk.
struct WaveFormat {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t samples_per_sec = 0;
  uint32_t avg_bytes_per_sec = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  uint16_t extra_size = 0;
};

// A PCM format; block align and byte rate follow from the other fields.
constexpr WaveFormat PcmFormat(uint16_t channels, uint32_t samples_per_sec,
                               uint16_t bits_per_sample) {
  WaveFormat f;
  f.format_tag = kFormatPcm;
  f.channels = channels;
  f.samples_per_sec = samples_per_sec;
  f.bits_per_sample = bits_per_sample;
  f.block_align = static_cast<uint16_t>(channels * bits_per_sample / 8);
  f.avg_bytes_per_sec = f.block_align * samples_per_sec;
  return f;
}

// The formats the mixer plays: PCM, 1 or 2 channels, 8 or 16 bits,
// 100..100,000 Hz, block align and byte rate consistent.
bool IsPlayablePcm(const WaveFormat& format);

// 3D sound algorithms (BufferDesc::algorithm_3d); only stored.
enum class Sound3DAlgorithm { kDefault, kNoVirtualization, kHrtfFull, kHrtfLight };

struct BufferDesc {
  uint32_t flags = 0;
  uint32_t bytes = 0;
  const WaveFormat* format = nullptr;
  Sound3DAlgorithm algorithm_3d = Sound3DAlgorithm::kDefault;
};

struct SoundVector {
  float x = 0, y = 0, z = 0;
};

// The listener's parameters; size field 64.
struct Sound3DListenerParams {
  uint32_t size = 64;
  SoundVector position;
  SoundVector velocity;
  SoundVector orient_front;
  SoundVector orient_top;
  float distance_factor = 0;
  float rolloff_factor = 0;
  float doppler_factor = 0;
};
static_assert(sizeof(Sound3DListenerParams) == 64);

// A 3D buffer's parameters; size field 64.
struct Sound3DBufferParams {
  uint32_t size = 64;
  SoundVector position;
  SoundVector velocity;
  uint32_t inside_cone_angle = 0;
  uint32_t outside_cone_angle = 0;
  SoundVector cone_orientation;
  int32_t cone_outside_volume = 0;
  float min_distance = 0;
  float max_distance = 0;
  uint32_t mode = 0;
};
static_assert(sizeof(Sound3DBufferParams) == 64);

// Settings that wait for Commit.
constexpr uint32_t k3DImmediate = 0;
constexpr uint32_t k3DDeferred = 1;

// The standard effects. Our mixer has none: setting one fails.
enum class SoundEffectKind {
  kEcho,
  kChorus,
  kCompressor,
  kDistortion,
  kFlanger,
  kGargle,
  kParamEq,
  kI3dl2Reverb,
};

// One effect on a buffer; params point to the effect's own record.
class SoundEffect {
 public:
  virtual ~SoundEffect() = default;
  virtual SoundResult SetAllParameters(const void* params) = 0;
  // Reverb only.
  virtual SoundResult SetPreset(uint32_t preset) = 0;
  virtual SoundResult SetQuality(int32_t quality) = 0;
};

class Sound3DListener {
 public:
  virtual ~Sound3DListener() = default;
  virtual SoundResult GetAllParameters(Sound3DListenerParams* out) = 0;
  virtual SoundResult SetAllParameters(const Sound3DListenerParams& params, uint32_t apply) = 0;
  virtual SoundResult SetPosition(float x, float y, float z, uint32_t apply) = 0;
  virtual SoundResult SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                     uint32_t apply) = 0;
  virtual SoundResult CommitDeferredSettings() = 0;
};

class Sound3DVoice {
 public:
  virtual ~Sound3DVoice() = default;
  virtual SoundResult GetAllParameters(Sound3DBufferParams* out) = 0;
  virtual SoundResult SetAllParameters(const Sound3DBufferParams& params, uint32_t apply) = 0;
};

// A secondary buffer: PCM bytes played once or looping from a cursor.
// Deleting it releases it (a playing buffer falls silent).
class SoundVoice {
 public:
  virtual ~SoundVoice() = default;

  // kStatusPlaying, kStatusLooping; never lost.
  virtual SoundResult GetStatus(uint32_t* status) = 0;
  // Byte offsets of the next frame to be mixed (the write cursor equals it:
  // anything not yet mixed may be rewritten).
  virtual SoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  // Rounded down to a sample frame; at or past the end is refused.
  virtual SoundResult SetCurrentPosition(uint32_t position) = 0;

  // Gives the bytes from offset on, in two regions when they wrap past the
  // end (the second starts at offset 0); with kLockEntireBuffer the whole
  // buffer in one region. One lock at a time; the bytes reach the mixer at
  // Unlock, which takes the pointers it handed out and the byte counts
  // actually written.
  virtual SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                           void** region2, uint32_t* bytes2, uint32_t flags) = 0;
  virtual SoundResult Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) = 0;

  // From the current position; once, or looping with kPlayLooping. A buffer
  // played once stops at its end and rewinds to 0.
  virtual SoundResult Play(uint32_t flags) = 0;
  // Keeps the position.
  virtual SoundResult Stop() = 0;

  // Hundredths of a decibel, kVolumeMin..0; needs kBufCtrlVolume.
  virtual SoundResult SetVolume(int32_t level) = 0;
  virtual SoundResult GetVolume(int32_t* level) = 0;
  // -10000 (right silent) .. 10000 (left silent); needs kBufCtrlPan.
  virtual SoundResult SetPan(int32_t pan) = 0;
  virtual SoundResult GetPan(int32_t* pan) = 0;
  // 100..100,000 Hz or kFrequencyOriginal; needs kBufCtrlFrequency.
  virtual SoundResult SetFrequency(uint32_t hz) = 0;
  virtual SoundResult GetFrequency(uint32_t* hz) = 0;

  virtual SoundResult Restore() = 0;

  // Effects: without kBufCtrlFx kDsErrControlUnavail; with it, no effects
  // (count 0) succeeds and any effect is kDsErrUnsupported.
  virtual SoundResult SetFX(uint32_t count, const SoundEffectKind* kinds, uint32_t* results) = 0;
  virtual SoundResult GetEffect(uint32_t index, std::unique_ptr<SoundEffect>* out) = 0;
  // No 3D: kDsErrNoInterface.
  virtual SoundResult Get3D(std::unique_ptr<Sound3DVoice>* out) = 0;
};

// The primary buffer: only its format and its listener are used.
class PrimarySoundBuffer {
 public:
  virtual ~PrimarySoundBuffer() = default;
  // Checked like a secondary buffer's format; the mixer's output stays at
  // 44,100 Hz, 16-bit stereo.
  virtual SoundResult SetFormat(const WaveFormat& format) = 0;
  // No 3D: kDsErrNoInterface.
  virtual SoundResult GetListener(std::unique_ptr<Sound3DListener>* out) = 0;
};

// The device. Deleting it stops the output; buffers still alive stay
// usable but are no longer heard.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  virtual SoundResult SetCooperativeLevel(void* window, uint32_t level) = 0;
  // desc.flags must hold kBufPrimary alone (besides kBufCtrl3D), no bytes
  // and no format.
  virtual SoundResult CreatePrimaryBuffer(const BufferDesc& desc,
                                          std::unique_ptr<PrimarySoundBuffer>* out) = 0;
  // A silent secondary buffer of desc.bytes with a playable format.
  virtual SoundResult CreateBuffer(const BufferDesc& desc, std::unique_ptr<SoundVoice>* out) = 0;
};

// Makes devices: the SDL audio backend, or a test's fake.
class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  virtual SoundResult CreateDevice(std::unique_ptr<SoundDevice>* out) = 0;
};

// Creates the device with the backend in force.
SoundResult CreateSoundDevice(std::unique_ptr<SoundDevice>* out);
// Installs a backend (not owned); nullptr restores SDL audio.
void SetSoundBackend(SoundBackend* backend);
// Closes every SDL audio device still open. Call before SDL_Quit: the
// process's static destructors may run after SDL has gone.
void ShutdownSound();

}  // namespace plat
