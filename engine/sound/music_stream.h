// Streamed music: a WAVE file read, or an Ogg Vorbis stream decoded, a
// quarter second at a time into a four-second ring buffer that plays
// looping. The multimedia timer only posts WM_APP+1 to the window; the
// refill runs on the main thread when that message arrives.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/string.h"
#include "engine/sound/sound_source.h"
#include "platform/mmtimer.h"

constexpr uint32_t kMusicTimerMessage = plat::kWmApp + 1;

class MultimediaTimer {
 public:
  MultimediaTimer();
  virtual ~MultimediaTimer();
  MultimediaTimer(const MultimediaTimer&) = delete;
  MultimediaTimer& operator=(const MultimediaTimer&) = delete;

  virtual void OnTimer();

  // Stops a running timer and starts a periodic one; without a callback
  // each tick posts WM_APP+1 to window (the one process-wide target).
  // The timer identifier, 0 when none could be started.
  uint32_t Start(uint32_t period_ms, void* window, uint32_t unused, plat::TimerProc callback,
                 void* user);
  void Stop();
  bool Running() const { return id_ != 0; }

  // Posts WM_APP+1 (both parameters 0) to the target window.
  static void PostTimerMessage(uint32_t timer_id, void* timer);
  static void* TargetWindow();

 private:
  uint32_t id_ = 0;
  uint32_t period_min_ = 0;
  uint32_t period_max_ = 0;
  bool period_raised_ = false;
};

class MusicStream;

// The timer of a stream: OnTimer updates its stream.
class MusicStreamTimer : public MultimediaTimer {
 public:
  explicit MusicStreamTimer(MusicStream* owner) : owner_(owner) {}
  void OnTimer() override;

 private:
  MusicStream* owner_;
};

class MusicStream : public SoundBuffer {
 public:
  static constexpr uint32_t kTimerPeriodMs = 60;
  static constexpr uint32_t kSegments = 16;
  // A converted block held over between segments: 4096 16-bit values.
  static constexpr uint32_t kCarryBytes = VorbisState::kBlockValues * 2;
  static constexpr int32_t kEndRefillLimit = 16;

  MusicStream();
  ~MusicStream() override;

  void Release() override;
  int GetFadeState() override;
  void SetResume(const char* name, int32_t level, int32_t loop) override;
  void Update() override;
  uint32_t GetPositionMs(int32_t voice) override;
  // 1 when the file opened as a WAVE or Ogg Vorbis stream.
  int OpenStream(const char* name) override;
  // The ring buffer; 0, or -1 when it cannot be made.
  int32_t CreateVoice(plat::SoundDevice* device) override;
  void Play(int32_t voice) override;
  void PlayLoop(int32_t voice, uint32_t loop_start) override;
  void PlayLoopAt(int32_t voice, int32_t ms) override;
  void FadeOut(int32_t voice, int32_t seconds) override;
  void FadeIn(int32_t voice, int32_t seconds) override;
  void Stop(int32_t voice) override;
  void Seek(int32_t voice, int32_t ms) override;
  void StopBuffer(int32_t voice) override;
  void ResumeLoop(int32_t voice, int32_t flag) override;

  virtual void UpdateFade();
  virtual int RestoreIfLost();
  virtual int Prefill();
  virtual void CopyDecoded(uint8_t* target, uint32_t length);
  virtual int SegmentDue();
  virtual void Refill();
  virtual void SetLoopStartMs(int32_t ms);
  virtual void SetLoopStart(int32_t ms);
  virtual void Rewind();
  virtual void VorbisDecode(uint32_t wanted);
  virtual int ReadPage();
  virtual int ReadChunk();
  virtual int ResetDecoder();

  // Stops the ring and its timer, leaving the stream where it is (no
  // resume request is started).
  void Halt() { StopTimerAndRing(); }

  // Inspection.
  uint32_t RingSize() const { return ring_size_; }
  uint32_t SegmentSize() const { return segment_size_; }
  uint32_t LoopStart() const { return loop_start_; }
  int32_t PlayMode() const { return play_mode_; }
  int32_t FadeLevel() const { return fade_level_; }
  bool TimerRunning() const { return timer_.Running(); }
  uint32_t TailLength() const { return tail_length_; }

 private:
  void ResetStreamFields();
  void StartPlaying(int32_t mode);
  void StopTimerAndRing();
  // The stream played once has run out: stop after the ring has played out.
  void CountEndRefill();
  void AppendDecoded(const uint8_t* bytes, uint32_t n, uint32_t wanted);
  bool DecodeStep(uint32_t wanted);
  void SilenceFill(uint8_t* target, uint32_t length) const;
  uint32_t DataEnd() const;
  // WAVE bytes from the file position, never past the data chunk.
  uint32_t ReadData(uint8_t* target, uint32_t n);
  void EndOfOgg();
  void ConvertAndAppend(float** pcm, int samples, uint32_t wanted);

  MusicStreamTimer timer_;
  uint32_t write_pos_ = 0;
  uint32_t segment_size_ = 0;
  uint32_t ring_size_ = 0;
  uint32_t loop_start_ = 0;
  uint32_t counted_pos_ = 0;
  int32_t play_mode_ = 0;   // 0 not started, 1 once, 2 looping
  int32_t fade_state_ = 0;  // 0 none, 1 in, 2 out
  int32_t fade_level_ = 0;
  uint8_t carry_[kCarryBytes];
  uint32_t carry_len_ = 0;
  std::unique_ptr<uint8_t[]> decode_;
  uint32_t fill_ = 0;
  int32_t segment_ready_ = 0;
  int32_t end_reached_ = 0;
  int32_t end_refills_ = 0;
  uint32_t segments_played_ = 0;
  uint32_t pass_base_ = 0;
  uint32_t tail_length_ = 0;
  uint64_t decoded_bytes_ = 0;
  // Bytes still to drop after a restart, to resume at the loop start.
  uint64_t skip_bytes_ = 0;
  // Bytes put into the decode buffer since the data (re)started: a looping
  // pass that yields none ends the stream.
  uint64_t emitted_in_pass_ = 0;
  std::vector<uint8_t> segment_scratch_;
  int32_t fade_seconds_ = 0;
  bool fade_running_ = false;
  uint32_t last_tick_ = 0;
  uint32_t elapsed_ = 0;
  uint32_t ms_per_degree_ = 0;
  int32_t start_level_ = 0;
  String resume_name_;
  int32_t resume_level_ = 0;
  int32_t resume_loop_ = 0;
  plat::SoundDevice* device_ = nullptr;
};
