// The decoding worker of a movie graph: a thread per graph demuxes and
// decodes into small queues (pictures already converted and scaled for the
// video window, sound already at the mixer's rate). The queues and what the
// main thread asks for are shared through SharedQueues, under its lock.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/movie.h"
#include "platform/sound.h"

namespace plat::movie {

using SteadyClock = std::chrono::steady_clock;

struct Picture {
  uint64_t generation = 0;
  int64_t pts_us = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

struct SoundChunk {
  uint64_t generation = 0;
  int64_t first = 0;             // sample frame index at 44,100 Hz from the start
  size_t used = 0;               // frames already taken
  std::vector<int16_t> samples;  // stereo
  int64_t frames() const { return int64_t(samples.size() / 2); }
};

// What the worker and the main thread share. Only a SharedQueues::Lock
// reaches it.
struct QueueState {
  bool started = false;
  uint64_t generation = 0;  // bumped by a rewind: older pictures and sound are dropped
  std::deque<Picture> pictures;
  std::deque<SoundChunk> sound;
  int64_t queued_samples = 0;
  bool video_done = false;
  bool audio_done = false;
  int64_t video_end_us = 0;
  int64_t audio_end_frames = 0;
  int target_width = 0;  // 0: the picture's own size
  int target_height = 0;
  uint64_t demand = 0;  // bumped whenever the main thread changes what it wants
  bool idle = false;
  uint64_t idle_demand = 0;

  // Without waits from the main thread, the worker keeps its pictures
  // current by itself: the main thread publishes its clock, and pictures
  // overtaken by it are dropped even while nobody polls.
  bool drop_late = false;
  bool clock_running = false;
  int64_t clock_us = 0;
  SteadyClock::time_point clock_at{};
  double clock_rate = 1.0;

  // True once the worker has stopped with nothing more it can do for the
  // demand in force.
  bool WorkerStuck() const { return idle && idle_demand == demand; }
  int64_t EstimatedUs(SteadyClock::time_point now) const;
  // Keeps one picture at or before the estimated position and the ones
  // after it.
  void DropLatePictures();
  // When the second queued picture falls due, making the first one late.
  SteadyClock::time_point NextPictureDue() const;
};

class SharedQueues {
 public:
  // Holds the lock for as long as it lives; the state is reached through it.
  class Lock {
   public:
    explicit Lock(SharedQueues& shared) : shared_(shared), lock_(shared.mutex_) {}
    QueueState* operator->() const { return &shared_.state_; }
    QueueState& operator*() const { return shared_.state_; }

    // Main thread: it wants something else, so the worker looks again.
    void Demand() {
      ++shared_.state_.demand;
      shared_.worker_cv_.notify_all();
    }
    // Wakes the worker without a new demand (to make it quit).
    void WakeWorker() { shared_.worker_cv_.notify_all(); }
    // Worker: there is news for the main thread.
    void Notify() { shared_.consumer_cv_.notify_all(); }

    // Main thread: waits until satisfied() holds (checked under the lock),
    // the worker is stuck, or the deadline has passed.
    template <class Pred>
    void WaitForWorker(Pred satisfied, SteadyClock::time_point deadline) {
      while (!satisfied() && !shared_.state_.WorkerStuck()) {
        if (shared_.consumer_cv_.wait_until(lock_, deadline) == std::cv_status::timeout) return;
      }
    }
    // Worker: waits until woken() holds, at the latest until due.
    template <class Pred>
    void WaitForDemand(Pred woken, SteadyClock::time_point due) {
      if (due == SteadyClock::time_point::max()) {
        shared_.worker_cv_.wait(lock_, woken);
      } else {
        shared_.worker_cv_.wait_until(lock_, due, woken);
      }
    }
    // Runs work with the lock released; work must not touch the state.
    template <class Work>
    auto Unlocked(Work work) {
      lock_.unlock();
      struct Relock {
        std::unique_lock<std::mutex>& lock;
        ~Relock() { lock.lock(); }
      } relock{lock_};
      return work();
    }

   private:
    SharedQueues& shared_;
    std::unique_lock<std::mutex> lock_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable worker_cv_;    // the worker waits for a demand
  std::condition_variable consumer_cv_;  // the main thread waits for pictures and sound
  QueueState state_;
};

// The worker's queue limits.
constexpr size_t kQueuedPictures = 3;
constexpr int64_t kQueuedSamples = kMixRate * 3 / 2;

class Decoder {
 public:
  ~Decoder() { Close(); }

  // Main thread, before Start: opens the file and its decoders.
  MovieResult Open(const char* sjis_path);
  MovieResult Start();
  // Stops the worker and frees everything.
  void Close();

  // Fixed once opened.
  bool has_video() const { return video_index_ >= 0; }
  bool has_audio() const { return audio_index_ >= 0; }

  SharedQueues shared;

 private:
  enum class Step { kProgress, kNeedInput, kBlocked };

  void Main();
  Step Work(bool want_video, bool want_audio);
  Step ReceiveVideo();
  Step ReceiveAudio();
  bool Feed(int index);
  void ReadPacket();
  void SeekToStart();
  void ClearPackets();
  bool PushPicture(Picture&& p);
  bool PushSound(SoundChunk&& c);
  void FinishVideo();
  void FinishAudio();
  bool MakeResampler(const AVFrame* f);
  void Resample(const AVFrame* in);

  static int ReadCallback(void* opaque, uint8_t* buf, int size);
  static int64_t SeekCallback(void* opaque, int64_t offset, int whence);
  static int InterruptCallback(void* opaque);
  static int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

  // Everything below belongs to the worker once it runs.
  std::thread thread_;
  std::atomic<bool> quit_{false};
  uint64_t worker_generation_ = 0;

  int fd_ = -1;
  int64_t file_pos_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int video_index_ = -1;
  int audio_index_ = -1;
  AVRational video_time_base_{1, 1};
  AVRational audio_time_base_{1, 1};
  int64_t zero_us_ = 0;
  int64_t frame_us_ = 40000;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  int resampler_rate_ = 0;
  int resampler_format_ = -1;
  AVChannelLayout resampler_layout_{};
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::deque<AVPacket*> video_packets_;
  std::deque<AVPacket*> audio_packets_;
  size_t packet_bytes_ = 0;
  bool demux_done_ = false;
  bool video_flushed_ = false;
  bool audio_flushed_ = false;
  int video_errors_ = 0;
  int audio_errors_ = 0;
  int64_t last_pts_us_ = -1;
  bool skipped_last_ = false;
  bool audio_started_ = false;
  int64_t next_sample_ = 0;
};

}  // namespace plat::movie
