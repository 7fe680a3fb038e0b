// Movie graphs on FFmpeg. A worker thread per graph demuxes and decodes into
// small queues (pictures already converted and scaled for the video window,
// sound already at the mixer's rate); the main thread runs the clock, picks
// the frame due, feeds the sound buffer and draws at present time.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/movie_frame.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace plat {

namespace {

// Pictures above these are refused: a hostile file must not make us
// allocate without bound.
constexpr int kMaxSide = 4096;
constexpr int64_t kMaxArea = int64_t{4096} * 2304;

constexpr size_t kQueuedPictures = 3;
constexpr int64_t kQueuedSamples = kMixRate * 3 / 2;
constexpr size_t kQueuedPacketBytes = size_t{32} << 20;
constexpr int kMaxDecodeErrors = 64;

// The movie's sound buffer: two seconds, refilled to one second ahead of the
// play cursor whenever less than half a second is left.
constexpr uint32_t kFrameBytes = 4;
constexpr int64_t kRingFrames = kMixRate * 2;
constexpr int64_t kLeadLow = kMixRate / 2;
constexpr int64_t kLeadHigh = kMixRate;
constexpr int64_t kResyncSlack = kMixRate / 4;

// Waits of the main thread for the worker (real time, never the game clock).
constexpr auto kStrictWait = std::chrono::seconds(10);
constexpr auto kCueWait = std::chrono::milliseconds(500);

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
  int64_t first = 0;   // sample frame index at 44,100 Hz from the start
  size_t used = 0;     // frames already taken
  std::vector<int16_t> samples;  // stereo
  int64_t frames() const { return int64_t(samples.size() / 2); }
};

bool PictureSizeOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxArea;
}

bool FramesPerSecondOk(AVRational r) { return r.num > 0 && r.den > 0; }

// ---- The decoder: FFmpeg state owned by the worker -------------------------

class Decoder {
 public:
  ~Decoder() { Close(); }

  MovieResult Open(const char* sjis_path);
  void Close();

  bool has_video() const { return video_index_ >= 0; }
  bool has_audio() const { return audio_index_ >= 0; }

  // Shared with the main thread; guarded by mutex.
  std::mutex mutex;
  std::condition_variable worker_cv;
  std::condition_variable consumer_cv;
  bool started = false;
  uint64_t generation = 0;
  std::deque<Picture> pictures;
  std::deque<SoundChunk> sound;
  int64_t queued_samples = 0;
  bool video_done = false;
  bool audio_done = false;
  int64_t video_end_us = 0;
  int64_t audio_end_frames = 0;
  int target_width = 0;   // 0: the picture's own size
  int target_height = 0;
  uint64_t demand = 0;    // bumped whenever the main thread changes what it wants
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
  // demand in force. Caller holds mutex.
  bool WorkerStuck() const { return idle && idle_demand == demand; }
  // Caller holds mutex.
  void Demand() {
    ++demand;
    worker_cv.notify_all();
  }

 private:
  enum class Step { kProgress, kNeedInput, kBlocked };

  void Main();
  int64_t EstimatedUs(SteadyClock::time_point now) const;
  void DropLatePictures();
  SteadyClock::time_point NextPictureDue() const;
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

 public:
  MovieResult Start();
};

int Decoder::ReadCallback(void* opaque, uint8_t* buf, int size) {
  auto* d = static_cast<Decoder*>(opaque);
  if (size <= 0) return 0;
  size_t got = 0;
  if (!ReadFull(d->fd_, buf, size_t(size), &got)) return AVERROR(EIO);
  d->file_pos_ += int64_t(got);
  return got == 0 ? AVERROR_EOF : int(got);
}

int64_t Decoder::SeekCallback(void* opaque, int64_t offset, int whence) {
  auto* d = static_cast<Decoder*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return FileSize(d->fd_);
  int64_t target;
  if (whence == SEEK_SET) {
    target = offset;
  } else if (whence == SEEK_CUR) {
    target = d->file_pos_ + offset;
  } else if (whence == SEEK_END) {
    const int64_t size = FileSize(d->fd_);
    if (size < 0) return AVERROR(EIO);
    target = size + offset;
  } else {
    return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  const int64_t r = SeekFile(d->fd_, target);
  if (r < 0) return AVERROR(EIO);
  d->file_pos_ = r;
  return r;
}

int Decoder::InterruptCallback(void* opaque) {
  return static_cast<Decoder*>(opaque)->quit_.load() ? 1 : 0;
}

// A movie file never gets to open other files or addresses (playlists and
// the like).
int Decoder::RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

AVCodecContext* OpenCodec(AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  if (avcodec_parameters_to_context(c, stream->codecpar) < 0 ||
      avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

MovieResult Decoder::Open(const char* sjis_path) {
  fd_ = OpenFile(sjis_path, OpenMode::kRead);
  if (fd_ < 0) return kMovieErrFileNotFound;
  constexpr int kIoBuffer = 64 * 1024;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return kMovieEOutOfMemory;
  io_ = avio_alloc_context(buffer, kIoBuffer, 0, this, ReadCallback, nullptr, SeekCallback);
  if (!io_) {
    av_free(buffer);
    return kMovieEOutOfMemory;
  }
  format_ = avformat_alloc_context();
  if (!format_) return kMovieEOutOfMemory;
  format_->pb = io_;
  format_->io_open = RefuseOpen;
  format_->interrupt_callback.callback = InterruptCallback;
  format_->interrupt_callback.opaque = this;
  if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
    // avformat_open_input frees the context on failure.
    format_ = nullptr;
    return kMovieErrBadFormat;
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) return kMovieErrBadFormat;

  const int v = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v >= 0) {
    AVStream* s = format_->streams[v];
    if (PictureSizeOk(s->codecpar->width, s->codecpar->height) && (video_ = OpenCodec(s))) {
      video_index_ = v;
      video_time_base_ = s->time_base;
      AVRational fps = FramesPerSecondOk(s->avg_frame_rate) ? s->avg_frame_rate : s->r_frame_rate;
      if (FramesPerSecondOk(fps)) {
        frame_us_ = std::clamp<int64_t>(av_rescale(1000000, fps.den, fps.num), 1000, 1000000);
      }
    }
  }
  const int a = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (a >= 0) {
    AVStream* s = format_->streams[a];
    if ((audio_ = OpenCodec(s))) {
      audio_index_ = a;
      audio_time_base_ = s->time_base;
    }
  }
  if (!has_video() && !has_audio()) return kMovieErrBadFormat;
  zero_us_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return kMovieEOutOfMemory;
  return kMovieOk;
}

MovieResult Decoder::Start() {
  try {
    thread_ = std::thread([this] { Main(); });
  } catch (const std::system_error&) {
    return kMovieEOutOfMemory;
  }
  return kMovieOk;
}

void Decoder::ClearPackets() {
  for (AVPacket* p : video_packets_) av_packet_free(&p);
  for (AVPacket* p : audio_packets_) av_packet_free(&p);
  video_packets_.clear();
  audio_packets_.clear();
  packet_bytes_ = 0;
}

void Decoder::Close() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> g(mutex);
      quit_ = true;
      worker_cv.notify_all();
    }
    thread_.join();
  }
  ClearPackets();
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  swr_free(&resampler_);
  av_channel_layout_uninit(&resampler_layout_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  if (format_) avformat_close_input(&format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
}

// Caller holds mutex.
int64_t Decoder::EstimatedUs(SteadyClock::time_point now) const {
  if (!clock_running) return clock_us;
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - clock_at);
  return clock_us + int64_t(double(elapsed.count()) * clock_rate);
}

// Keeps one picture at or before the estimated position and the ones after
// it. Caller holds mutex.
void Decoder::DropLatePictures() {
  if (!drop_late) return;
  const int64_t now_us = EstimatedUs(SteadyClock::now());
  while (pictures.size() >= 2 && pictures[1].pts_us <= now_us) pictures.pop_front();
}

// When the second queued picture falls due, making the first one late.
// Caller holds mutex.
SteadyClock::time_point Decoder::NextPictureDue() const {
  if (!drop_late || !clock_running || pictures.size() < 2 || !(clock_rate > 0)) {
    return SteadyClock::time_point::max();
  }
  const double wait_us = double(pictures[1].pts_us - clock_us) / clock_rate;
  const auto capped = std::chrono::microseconds(int64_t(std::clamp(wait_us, 0.0, 10e6)));
  return clock_at + capped;
}

void Decoder::Main() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!quit_) {
    DropLatePictures();
    if (worker_generation_ != generation) {
      const uint64_t g = generation;
      lock.unlock();
      SeekToStart();
      lock.lock();
      worker_generation_ = g;
      continue;
    }
    // The demand this decision answers: a change while working wakes us.
    const uint64_t seen = demand;
    const bool want_video = has_video() && !video_done && pictures.size() < kQueuedPictures;
    const bool want_audio = has_audio() && !audio_done && queued_samples < kQueuedSamples;
    Step step = Step::kBlocked;
    if (started && (want_video || want_audio)) {
      lock.unlock();
      try {
        step = Work(want_video, want_audio);
      } catch (const std::bad_alloc&) {
        step = Step::kBlocked;
      }
      lock.lock();
    }
    if (step == Step::kBlocked) {
      idle = true;
      idle_demand = seen;
      consumer_cv.notify_all();
      const auto due = NextPictureDue();
      if (due == SteadyClock::time_point::max()) {
        worker_cv.wait(lock, [&] { return quit_ || demand != seen; });
      } else {
        worker_cv.wait_until(lock, due, [&] { return quit_ || demand != seen; });
      }
      idle = false;
    }
  }
}

Decoder::Step Decoder::Work(bool want_video, bool want_audio) {
  if (want_video && ReceiveVideo() == Step::kProgress) return Step::kProgress;
  if (want_audio && ReceiveAudio() == Step::kProgress) return Step::kProgress;
  if (want_video && Feed(video_index_)) return Step::kProgress;
  if (want_audio && Feed(audio_index_)) return Step::kProgress;
  if (demux_done_ || packet_bytes_ >= kQueuedPacketBytes) return Step::kBlocked;
  ReadPacket();
  return Step::kProgress;
}

// Sends the decoder of stream index its next packet, or the end of input
// once the file is read. False when it has nothing to send.
bool Decoder::Feed(int index) {
  const bool video = index == video_index_;
  auto& queue = video ? video_packets_ : audio_packets_;
  AVCodecContext* c = video ? video_ : audio_;
  if (!queue.empty()) {
    AVPacket* p = queue.front();
    queue.pop_front();
    packet_bytes_ -= size_t(p->size);
    // A damaged packet is dropped; the decoder carries on with the next.
    avcodec_send_packet(c, p);
    av_packet_free(&p);
    return true;
  }
  bool& flushed = video ? video_flushed_ : audio_flushed_;
  if (demux_done_ && !flushed) {
    flushed = true;
    avcodec_send_packet(c, nullptr);
    return true;
  }
  return false;
}

void Decoder::ReadPacket() {
  const int r = av_read_frame(format_, packet_);
  if (r < 0) {
    demux_done_ = true;
    return;
  }
  const int index = packet_->stream_index;
  if ((index == video_index_ || index == audio_index_) && packet_->size > 0) {
    AVPacket* copy = av_packet_alloc();
    if (copy) {
      av_packet_move_ref(copy, packet_);
      packet_bytes_ += size_t(copy->size);
      (index == video_index_ ? video_packets_ : audio_packets_).push_back(copy);
    }
  }
  av_packet_unref(packet_);
}

void Decoder::SeekToStart() {
  ClearPackets();
  const int64_t start = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
  if (av_seek_frame(format_, -1, start, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
    avio_seek(format_->pb, 0, SEEK_SET);
    avformat_flush(format_);
  }
  if (video_) avcodec_flush_buffers(video_);
  if (audio_) avcodec_flush_buffers(audio_);
  swr_free(&resampler_);
  demux_done_ = false;
  video_flushed_ = false;
  audio_flushed_ = false;
  video_errors_ = 0;
  audio_errors_ = 0;
  last_pts_us_ = -1;
  audio_started_ = false;
  next_sample_ = 0;
}

bool Decoder::PushPicture(Picture&& p) {
  std::lock_guard<std::mutex> g(mutex);
  if (worker_generation_ != generation) return false;
  p.generation = generation;
  pictures.push_back(std::move(p));
  DropLatePictures();
  consumer_cv.notify_all();
  return true;
}

bool Decoder::PushSound(SoundChunk&& c) {
  std::lock_guard<std::mutex> g(mutex);
  if (worker_generation_ != generation) return false;
  c.generation = generation;
  queued_samples += c.frames();
  sound.push_back(std::move(c));
  consumer_cv.notify_all();
  return true;
}

void Decoder::FinishVideo() {
  std::lock_guard<std::mutex> g(mutex);
  if (worker_generation_ != generation) return;
  video_done = true;
  video_end_us = last_pts_us_ < 0 ? 0 : last_pts_us_ + frame_us_;
  consumer_cv.notify_all();
}

void Decoder::FinishAudio() {
  std::lock_guard<std::mutex> g(mutex);
  if (worker_generation_ != generation) return;
  audio_done = true;
  audio_end_frames = next_sample_;
  consumer_cv.notify_all();
}

Decoder::Step Decoder::ReceiveVideo() {
  const int r = avcodec_receive_frame(video_, frame_);
  if (r == AVERROR(EAGAIN)) return Step::kNeedInput;
  if (r == AVERROR_EOF || (r < 0 && ++video_errors_ > kMaxDecodeErrors)) {
    FinishVideo();
    return Step::kProgress;
  }
  if (r < 0) return Step::kProgress;
  video_errors_ = 0;

  int64_t pts_us;
  const int64_t ts = frame_->best_effort_timestamp;
  if (ts != AV_NOPTS_VALUE) {
    pts_us = av_rescale_q(ts, video_time_base_, AVRational{1, 1000000}) - zero_us_;
  } else {
    pts_us = last_pts_us_ < 0 ? 0 : last_pts_us_ + frame_us_;
  }
  pts_us = std::max<int64_t>(pts_us, last_pts_us_ < 0 ? 0 : last_pts_us_ + 1);
  last_pts_us_ = pts_us;

  const int fw = frame_->width;
  const int fh = frame_->height;
  if (!PictureSizeOk(fw, fh) || frame_->format < 0) {
    av_frame_unref(frame_);
    return Step::kProgress;
  }
  int tw, th;
  {
    std::lock_guard<std::mutex> g(mutex);
    // A worker behind the clock skips converting pictures whose time is
    // already over, but never two in a row, so that a slow machine still
    // shows every other one.
    const bool over = drop_late && pts_us + frame_us_ <= EstimatedUs(SteadyClock::now());
    if (over && !skipped_last_) {
      skipped_last_ = true;
      av_frame_unref(frame_);
      return Step::kProgress;
    }
    skipped_last_ = false;
    tw = target_width;
    th = target_height;
  }
  if (!PictureSizeOk(tw, th)) {
    tw = fw;
    th = fh;
  }
  scaler_ = sws_getCachedContext(scaler_, fw, fh, AVPixelFormat(frame_->format), tw, th,
                                 AV_PIX_FMT_0RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler_) {
    Picture p;
    p.pts_us = pts_us;
    p.width = tw;
    p.height = th;
    p.pixels.resize(size_t(tw) * size_t(th));
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(p.pixels.data()), nullptr, nullptr, nullptr};
    int dst_stride[4] = {tw * 4, 0, 0, 0};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, fh, dst, dst_stride);
    // The window picture keeps its top byte clear.
    for (uint32_t& px : p.pixels) px &= 0x00FFFFFFu;
    PushPicture(std::move(p));
  }
  av_frame_unref(frame_);
  return Step::kProgress;
}

bool Decoder::MakeResampler(const AVFrame* f) {
  if (resampler_ && resampler_rate_ == f->sample_rate && resampler_format_ == f->format &&
      av_channel_layout_compare(&resampler_layout_, &f->ch_layout) == 0) {
    return true;
  }
  swr_free(&resampler_);
  av_channel_layout_uninit(&resampler_layout_);
  if (f->sample_rate <= 0 || f->sample_rate > 768000 || f->format < 0 ||
      f->ch_layout.nb_channels <= 0 || f->ch_layout.nb_channels > 64) {
    return false;
  }
  AVChannelLayout in{};
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&in, f->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) {
    return false;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  const bool ok = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, int(kMixRate), &in,
                                      AVSampleFormat(f->format), f->sample_rate, 0, nullptr) >= 0 &&
                  swr_init(resampler_) >= 0;
  av_channel_layout_uninit(&in);
  if (!ok) {
    swr_free(&resampler_);
    return false;
  }
  resampler_rate_ = f->sample_rate;
  resampler_format_ = f->format;
  av_channel_layout_copy(&resampler_layout_, &f->ch_layout);
  return true;
}

// Converts in (or, for null, what the resampler still holds) and queues it.
void Decoder::Resample(const AVFrame* in) {
  if (!resampler_) return;
  const int in_frames = in ? in->nb_samples : 0;
  const int out_max = swr_get_out_samples(resampler_, in_frames);
  if (out_max <= 0) return;
  SoundChunk c;
  c.samples.resize(size_t(out_max) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(c.samples.data())};
  const int n = swr_convert(resampler_, out, out_max,
                            in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                            in_frames);
  if (n <= 0) return;
  c.samples.resize(size_t(n) * 2);
  c.first = next_sample_;
  next_sample_ += n;
  PushSound(std::move(c));
}

Decoder::Step Decoder::ReceiveAudio() {
  const int r = avcodec_receive_frame(audio_, frame_);
  if (r == AVERROR(EAGAIN)) return Step::kNeedInput;
  if (r == AVERROR_EOF || (r < 0 && ++audio_errors_ > kMaxDecodeErrors)) {
    Resample(nullptr);
    FinishAudio();
    return Step::kProgress;
  }
  if (r < 0) return Step::kProgress;
  audio_errors_ = 0;
  if (frame_->nb_samples > 0 && MakeResampler(frame_)) {
    if (!audio_started_) {
      audio_started_ = true;
      const int64_t ts = frame_->best_effort_timestamp;
      if (ts != AV_NOPTS_VALUE) {
        const int64_t us = av_rescale_q(ts, audio_time_base_, AVRational{1, 1000000}) - zero_us_;
        next_sample_ = std::max<int64_t>(0, av_rescale(us, kMixRate, 1000000));
      }
    }
    Resample(frame_);
  }
  av_frame_unref(frame_);
  return Step::kProgress;
}

// ---- The movie sound device, shared by the graphs ------------------------

struct MovieSound {
  std::unique_ptr<SoundDevice> device;
};

std::weak_ptr<MovieSound> g_sound;

std::shared_ptr<MovieSound> AcquireSound() {
  if (auto s = g_sound.lock()) return s;
  auto s = std::make_shared<MovieSound>();
  if (SoundFailed(CreateSoundDevice(&s->device)) || !s->device) return nullptr;
  s->device->SetCooperativeLevel(nullptr, kCoopPriority);
  g_sound = s;
  return s;
}

// ---- The graph -------------------------------------------------------------

class FfmpegGraph;
std::vector<FfmpegGraph*> g_graphs;  // main thread only
uint64_t g_window_order = 0;

const uint32_t* OverlayMovies(const uint32_t* picture, int width, int height, const PixelRect& r);

class FfmpegGraph : public MovieGraph {
 public:
  explicit FfmpegGraph(bool wait) : wait_(wait) {
    g_graphs.push_back(this);
    SetPresentOverlay(OverlayMovies);
    SetCursorHider(MovieHidesCursorAt);
  }
  ~FfmpegGraph() override {
    Close();
    g_graphs.erase(std::remove(g_graphs.begin(), g_graphs.end(), this), g_graphs.end());
    if (g_graphs.empty()) {
      SetPresentOverlay(nullptr);
      SetCursorHider(nullptr);
    }
  }

  MovieResult RenderFile(const char* sjis_path) override;
  MovieResult Run() override;
  MovieResult Pause() override;
  MovieResult Stop() override;
  MovieResult GetEvent(int32_t* code) override;
  MovieResult SetOwner(Window* owner) override;
  MovieResult SetWindowStyle(uint32_t style) override;
  MovieResult SetBackgroundPalette(bool on) override;
  MovieResult HideCursor(bool hide) override;
  MovieResult SetWindowPosition(int left, int top, int width, int height) override;
  MovieResult SetMessageDrain(Window* drain) override;
  MovieResult SetFullScreenMode(bool on) override;
  MovieResult SetWindowForeground(bool focus) override;
  MovieResult SetVisible(bool visible) override;
  MovieResult SetVolume(int32_t level) override;
  MovieResult SetRate(double rate) override;
  MovieResult Rewind() override;

  void Close();
  bool Shown() const { return HasWindow() && visible_ && owner_ && !Empty(Area()); }
  void Composite(uint32_t* picture, int width, int height, const PixelRect& clip);
  bool HidesCursorAt(int x, int y) const;
  uint64_t order() const { return order_; }

 private:
  enum class State { kStopped, kPaused, kRunning };

  static bool Empty(const PixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }
  PixelRect Area() const;
  bool HasWindow() const { return decoder_ && decoder_->has_video(); }
  int64_t Position() const;
  void Rebase();
  void Update();
  void TakePicture(int64_t t, bool cue);
  void FeedSound(int64_t t);
  void DropSound(int64_t t);
  void CheckEnd(int64_t t);
  void StartDecoder();
  void PublishClock(int64_t t);
  void PresentArea(const PixelRect& r);
  void PresentIfShown();
  bool RateAudible() const;
  void StartVoice();
  void CueSound();
  void StopVoice();
  template <class Pred>
  void WaitFor(std::unique_lock<std::mutex>& lock, Pred satisfied,
               std::chrono::milliseconds limit);

  const bool wait_;
  std::unique_ptr<Decoder> decoder_;
  State state_ = State::kStopped;
  int64_t base_us_ = 0;     // position at base_ms_
  uint32_t base_ms_ = 0;
  double rate_ = 1.0;
  bool complete_ = false;
  std::deque<int32_t> events_;

  Window* owner_ = nullptr;
  Window* drain_ = nullptr;
  uint32_t style_ = 0;
  bool palette_ = false;
  bool hide_cursor_ = false;
  bool full_screen_ = false;
  bool visible_ = false;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  uint64_t order_ = 0;

  std::shared_ptr<Picture> picture_;
  bool picture_stale_ = false;  // from before a rewind: shown until a new one comes
  uint64_t picture_serial_ = 0;
  uint64_t presented_serial_ = 0;

  std::shared_ptr<MovieSound> sound_;
  std::unique_ptr<SoundVoice> voice_;  // after sound_: released first
  int32_t volume_ = 0;
  bool voice_playing_ = false;
  bool sound_synced_ = false;
  int64_t write_frame_ = 0;   // ring offset of the next write
  int64_t next_sample_ = 0;   // movie sample frame written there
  std::vector<int16_t> scratch_;
};

PixelRect FfmpegGraph::Area() const {
  if (full_screen_) {
    const PictureView v = WindowPicture();
    return PixelRect{0, 0, v.width, v.height};
  }
  const int64_t right = std::min<int64_t>(int64_t{left_} + width_, INT32_MAX);
  const int64_t bottom = std::min<int64_t>(int64_t{top_} + height_, INT32_MAX);
  return PixelRect{left_, top_, int(right), int(bottom)};
}

void FfmpegGraph::Close() {
  const bool was_shown = Shown();
  const PixelRect area = Area();
  voice_.reset();
  sound_.reset();
  decoder_.reset();
  picture_.reset();
  events_.clear();
  state_ = State::kStopped;
  complete_ = false;
  voice_playing_ = false;
  sound_synced_ = false;
  if (was_shown) PresentArea(area);
}

MovieResult FfmpegGraph::RenderFile(const char* sjis_path) {
  if (!sjis_path) return kMovieEPointer;
  Close();
  auto d = std::make_unique<Decoder>();
  MovieResult r = d->Open(sjis_path);
  if (MovieFailed(r)) return r;
  if (d->has_audio()) {
    // Without a sound device the movie plays silent.
    sound_ = AcquireSound();
    if (sound_) {
      const WaveFormat f = PcmFormat(kMixChannels, kMixRate, 16);
      BufferDesc desc;
      desc.flags = kBufCtrlVolume | kBufCtrlFrequency | kBufGlobalFocus | kBufGetCurrentPosition2;
      desc.bytes = uint32_t(kRingFrames) * kFrameBytes;
      desc.format = &f;
      if (SoundFailed(sound_->device->CreateBuffer(desc, &voice_))) voice_.reset();
      if (voice_) voice_->SetVolume(volume_);
    }
  }
  r = d->Start();
  if (MovieFailed(r)) {
    voice_.reset();
    sound_.reset();
    return r;
  }
  decoder_ = std::move(d);
  base_us_ = 0;
  base_ms_ = TimeMs();
  rate_ = 1.0;
  picture_serial_ = presented_serial_ = 0;
  write_frame_ = 0;
  next_sample_ = 0;
  order_ = ++g_window_order;
  {
    std::lock_guard<std::mutex> g(decoder_->mutex);
    decoder_->target_width = width_;
    decoder_->target_height = height_;
  }
  return kMovieOk;
}

int64_t FfmpegGraph::Position() const {
  if (state_ != State::kRunning) return base_us_;
  const int32_t elapsed = static_cast<int32_t>(TimeMs() - base_ms_);
  if (elapsed <= 0) return base_us_;  // a clock set back holds the picture
  return base_us_ + std::llround(double(elapsed) * 1000.0 * rate_);
}

void FfmpegGraph::Rebase() {
  base_us_ = Position();
  base_ms_ = TimeMs();
}

void FfmpegGraph::StartDecoder() {
  std::lock_guard<std::mutex> g(decoder_->mutex);
  if (!decoder_->started) {
    decoder_->started = true;
    decoder_->drop_late = !wait_;
    decoder_->Demand();
  }
}

void FfmpegGraph::PublishClock(int64_t t) {
  if (wait_) return;
  std::lock_guard<std::mutex> g(decoder_->mutex);
  decoder_->clock_us = t;
  decoder_->clock_at = SteadyClock::now();
  decoder_->clock_running = state_ == State::kRunning && !complete_;
  decoder_->clock_rate = rate_;
  decoder_->Demand();
}

template <class Pred>
void FfmpegGraph::WaitFor(std::unique_lock<std::mutex>& lock, Pred satisfied,
                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!satisfied() && !decoder_->WorkerStuck()) {
    if (decoder_->consumer_cv.wait_until(lock, deadline) == std::cv_status::timeout) return;
  }
}

// Makes the newest picture due at t the current one. cue: also wait for a
// first picture when there is none yet.
void FfmpegGraph::TakePicture(int64_t t, bool cue) {
  Decoder& d = *decoder_;
  if (!d.has_video()) return;
  std::unique_lock<std::mutex> lock(d.mutex);
  bool taken = false;
  auto take = [&] {
    while (!d.pictures.empty()) {
      Picture& p = d.pictures.front();
      if (p.generation != d.generation) {
        d.pictures.pop_front();
        continue;
      }
      if (p.pts_us > t && picture_ && !picture_stale_) break;
      picture_ = std::make_shared<Picture>(std::move(p));
      picture_stale_ = false;
      d.pictures.pop_front();
      ++picture_serial_;
      taken = true;
      if (picture_->pts_us > t) break;  // the first picture, shown until it is due
    }
    if (taken) {
      d.Demand();
      taken = false;
    }
    const bool next_known = !d.pictures.empty() && d.pictures.front().pts_us > t;
    return next_known || d.video_done;
  };
  if (take()) return;
  if (wait_) {
    WaitFor(lock, take, std::chrono::duration_cast<std::chrono::milliseconds>(kStrictWait));
  } else if (cue && (!picture_ || picture_stale_)) {
    WaitFor(lock, [&] { take(); return picture_ && !picture_stale_; }, kCueWait);
  }
}

bool FfmpegGraph::RateAudible() const {
  const double hz = rate_ * kMixRate;
  return hz >= kFrequencyMin && hz <= kFrequencyMax;
}

void FfmpegGraph::StartVoice() {
  if (!voice_ || voice_playing_ || !RateAudible() || complete_) return;
  voice_->SetFrequency(uint32_t(std::lround(rate_ * kMixRate)));
  FeedSound(Position());
  voice_->Play(kPlayLooping);
  voice_playing_ = true;
}

// Like the first picture, the first half second of sound is decoded before
// the clock starts, so that the first refill has something to give.
void FfmpegGraph::CueSound() {
  if (wait_ || !voice_ || voice_playing_) return;
  Decoder& d = *decoder_;
  std::unique_lock<std::mutex> lock(d.mutex);
  WaitFor(lock, [&] { return d.queued_samples >= kLeadLow || d.audio_done; }, kCueWait);
}

void FfmpegGraph::StopVoice() {
  if (!voice_ || !voice_playing_) return;
  voice_->Stop();
  voice_playing_ = false;
}

// Keeps the ring between half a second and a second ahead of the play
// cursor, with silence after what was written, so that a late refill
// plays silence rather than old sound.
void FfmpegGraph::FeedSound(int64_t t) {
  if (!voice_ || state_ != State::kRunning || !RateAudible() || complete_) return;
  const int64_t now_sample = t * int64_t{kMixRate} / 1000000;
  uint32_t play_bytes = 0;
  if (SoundFailed(voice_->GetCurrentPosition(&play_bytes, nullptr))) return;
  const int64_t cursor = int64_t(play_bytes / kFrameBytes) % kRingFrames;
  int64_t ahead = (write_frame_ - cursor + kRingFrames) % kRingFrames;
  const int64_t ahead_by_clock = next_sample_ - now_sample;
  bool resync = false;
  if (!sound_synced_ || ahead > kLeadHigh || ahead_by_clock < -kResyncSlack ||
      ahead_by_clock > kRingFrames) {
    // Starting, or the cursor ran past what was written: write from the
    // cursor what the clock says is playing now.
    write_frame_ = cursor;
    next_sample_ = now_sample;
    ahead = 0;
    sound_synced_ = true;
    resync = true;
  }
  if (ahead >= kLeadLow && !resync) return;
  const int64_t n = kLeadHigh - ahead;

  scratch_.assign(size_t(kRingFrames) * 2, 0);
  Decoder& d = *decoder_;
  int64_t filled = 0;
  {
    std::unique_lock<std::mutex> lock(d.mutex);
    auto fill = [&] {
      while (filled < n && !d.sound.empty()) {
        SoundChunk& c = d.sound.front();
        if (c.generation != d.generation) {
          d.queued_samples -= c.frames() - int64_t(c.used);
          d.sound.pop_front();
          continue;
        }
        const int64_t want = next_sample_ + filled;
        const int64_t chunk_next = c.first + int64_t(c.used);
        const int64_t chunk_end = c.first + c.frames();
        if (chunk_end <= want) {  // too late to be heard
          d.queued_samples -= chunk_end - chunk_next;
          d.sound.pop_front();
          continue;
        }
        if (chunk_next < want) {
          d.queued_samples -= want - chunk_next;
          c.used = size_t(want - c.first);
          continue;
        }
        if (chunk_next > want) {  // a gap in the stream stays silent
          filled += std::min(chunk_next - want, n - filled);
          continue;
        }
        const int64_t k = std::min(chunk_end - chunk_next, n - filled);
        for (int64_t i = 0; i < k; ++i) {
          const int64_t at = ((write_frame_ + filled + i) % kRingFrames) * 2;
          scratch_[size_t(at)] = c.samples[(c.used + size_t(i)) * 2];
          scratch_[size_t(at) + 1] = c.samples[(c.used + size_t(i)) * 2 + 1];
        }
        c.used += size_t(k);
        d.queued_samples -= k;
        filled += k;
        if (c.used >= c.samples.size() / 2) d.sound.pop_front();
      }
      d.Demand();
      return filled >= n || d.audio_done;
    };
    if (!fill() && wait_) {
      WaitFor(lock, fill, std::chrono::duration_cast<std::chrono::milliseconds>(kStrictWait));
    }
    // After the end the ring goes on in silence; otherwise only what is
    // decoded counts as written (the rest comes at the next refill).
    if (d.audio_done && d.sound.empty()) filled = n;
  }
  if (filled == 0 && !resync) return;
  // The bytes between the cursor and the old write position are kept.
  void* p1 = nullptr;
  uint32_t b1 = 0;
  if (SoundFailed(voice_->Lock(0, 0, &p1, &b1, nullptr, nullptr, kLockEntireBuffer))) return;
  auto* ring = static_cast<int16_t*>(p1);
  for (int64_t i = 0; i < ahead; ++i) {
    const size_t at = size_t((cursor + i) % kRingFrames) * 2;
    scratch_[at] = ring[at];
    scratch_[at + 1] = ring[at + 1];
  }
  std::memcpy(p1, scratch_.data(), std::min<size_t>(b1, scratch_.size() * 2));
  voice_->Unlock(p1, b1, nullptr, 0);
  write_frame_ = (write_frame_ + filled) % kRingFrames;
  next_sample_ += filled;
}

// Sound nobody hears (no sound device, or a rate the device cannot play)
// is dropped as the clock passes it, so that the decoder goes on and the
// movie still ends.
void FfmpegGraph::DropSound(int64_t t) {
  Decoder& d = *decoder_;
  if (!d.has_audio() || state_ != State::kRunning || complete_) return;
  const int64_t now_sample = t * int64_t{kMixRate} / 1000000;
  std::unique_lock<std::mutex> lock(d.mutex);
  auto drop = [&] {
    bool dropped = false;
    while (!d.sound.empty()) {
      SoundChunk& c = d.sound.front();
      const int64_t next = c.first + int64_t(c.used);
      const int64_t end = c.first + c.frames();
      if (c.generation != d.generation || end <= now_sample) {
        d.queued_samples -= end - next;
        d.sound.pop_front();
        dropped = true;
        continue;
      }
      if (next < now_sample) {
        d.queued_samples -= now_sample - next;
        c.used = size_t(now_sample - c.first);
        dropped = true;
      }
      break;
    }
    if (dropped) d.Demand();
    return !d.sound.empty() || d.audio_done;  // decoded past the clock
  };
  if (!drop() && wait_) {
    WaitFor(lock, drop, std::chrono::duration_cast<std::chrono::milliseconds>(kStrictWait));
  }
}

void FfmpegGraph::CheckEnd(int64_t t) {
  if (complete_ || state_ != State::kRunning) return;
  Decoder& d = *decoder_;
  int64_t end_us = 0;
  {
    std::lock_guard<std::mutex> g(d.mutex);
    const bool video_over = !d.has_video() || (d.video_done && d.pictures.empty());
    const bool audio_over = !d.has_audio() || d.audio_done;
    if (!video_over || !audio_over) return;
    if (d.has_video()) end_us = d.video_end_us;
    if (d.has_audio()) {
      end_us = std::max(end_us, d.audio_end_frames * 1000000 / int64_t{kMixRate});
    }
  }
  if (t < end_us) return;
  complete_ = true;
  events_.push_back(kMovieEventComplete);
  StopVoice();
}

void FfmpegGraph::Update() {
  if (!decoder_) return;
  const int64_t t = Position();
  {
    std::lock_guard<std::mutex> g(decoder_->mutex);
    if (!decoder_->started) return;
  }
  PublishClock(t);
  TakePicture(t, false);
  if (voice_ && RateAudible()) {
    FeedSound(t);
  } else {
    DropSound(t);
  }
  CheckEnd(t);
}

void FfmpegGraph::PresentArea(const PixelRect& r) {
  if (!owner_ || r.left >= r.right || r.top >= r.bottom) return;
  Dc* dc = GetDc(owner_);
  if (!dc) return;
  NotifyDrawn(dc, r);
  ReleaseDc(owner_, dc);
}

void FfmpegGraph::PresentIfShown() {
  if (Shown() && presented_serial_ != picture_serial_) {
    presented_serial_ = picture_serial_;
    PresentArea(Area());
  }
}

MovieResult FfmpegGraph::Run() {
  if (!decoder_) return kMovieEUnexpected;
  StartDecoder();
  if (state_ != State::kRunning) {
    TakePicture(base_us_, true);
    CueSound();
    base_ms_ = TimeMs();
    state_ = State::kRunning;
  }
  PublishClock(base_us_);
  TakePicture(base_us_, false);
  StartVoice();
  if (HasWindow() && !visible_) SetVisible(true);
  Update();
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::Pause() {
  if (!decoder_) return kMovieEUnexpected;
  Rebase();
  state_ = State::kPaused;
  StopVoice();
  StartDecoder();
  PublishClock(base_us_);
  TakePicture(base_us_, true);
  if (HasWindow() && !visible_) SetVisible(true);
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::Stop() {
  if (!decoder_) return kMovieEUnexpected;
  Rebase();
  state_ = State::kStopped;
  StopVoice();
  PublishClock(base_us_);
  return kMovieOk;
}

MovieResult FfmpegGraph::GetEvent(int32_t* code) {
  if (!code) return kMovieEPointer;
  Update();
  PresentIfShown();
  if (events_.empty()) return kMovieEAbort;
  *code = events_.front();
  events_.pop_front();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetOwner(Window* owner) {
  if (!HasWindow()) return kMovieENoInterface;
  if (owner == owner_) return kMovieOk;
  if (Shown()) PresentArea(Area());
  owner_ = owner;
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetWindowStyle(uint32_t style) {
  if (!HasWindow()) return kMovieENoInterface;
  style_ = style;
  return kMovieOk;
}

MovieResult FfmpegGraph::SetBackgroundPalette(bool on) {
  if (!HasWindow()) return kMovieENoInterface;
  palette_ = on;
  return kMovieOk;
}

MovieResult FfmpegGraph::HideCursor(bool hide) {
  if (!HasWindow()) return kMovieENoInterface;
  hide_cursor_ = hide;
  return kMovieOk;
}

MovieResult FfmpegGraph::SetWindowPosition(int left, int top, int width, int height) {
  if (!HasWindow()) return kMovieENoInterface;
  if (Shown()) PresentArea(Area());
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  {
    std::lock_guard<std::mutex> g(decoder_->mutex);
    decoder_->target_width = width;
    decoder_->target_height = height;
    decoder_->Demand();
  }
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetMessageDrain(Window* drain) {
  if (!HasWindow()) return kMovieENoInterface;
  // Input over the video window already reaches the game window.
  drain_ = drain;
  return kMovieOk;
}

MovieResult FfmpegGraph::SetFullScreenMode(bool on) {
  if (!HasWindow()) return kMovieENoInterface;
  if (on == full_screen_) return kMovieOk;
  if (Shown()) PresentArea(Area());
  full_screen_ = on;
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetWindowForeground(bool) {
  if (!HasWindow()) return kMovieENoInterface;
  order_ = ++g_window_order;
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetVisible(bool visible) {
  if (!HasWindow()) return kMovieENoInterface;
  if (visible == visible_) return kMovieOk;
  const bool was_shown = Shown();
  visible_ = visible;
  if (was_shown) PresentArea(Area());
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetVolume(int32_t level) {
  if (level < kVolumeMin || level > kVolumeMax) return kMovieEInvalidArg;
  volume_ = level;
  if (voice_) voice_->SetVolume(level);
  return kMovieOk;
}

MovieResult FfmpegGraph::SetRate(double rate) {
  if (!(rate > 0) || !std::isfinite(rate)) return kMovieEInvalidArg;
  if (!decoder_) return kMovieEUnexpected;
  Rebase();
  const bool was_audible = RateAudible();
  rate_ = rate;
  PublishClock(base_us_);
  if (voice_playing_) {
    if (RateAudible()) {
      voice_->SetFrequency(uint32_t(std::lround(rate_ * kMixRate)));
    } else {
      StopVoice();
    }
  } else if (!was_audible && state_ == State::kRunning) {
    sound_synced_ = false;
    StartVoice();
  }
  return kMovieOk;
}

MovieResult FfmpegGraph::Rewind() {
  if (!decoder_) return kMovieEUnexpected;
  base_us_ = 0;
  base_ms_ = TimeMs();
  complete_ = false;
  {
    Decoder& d = *decoder_;
    std::lock_guard<std::mutex> g(d.mutex);
    ++d.generation;
    d.pictures.clear();
    d.sound.clear();
    d.queued_samples = 0;
    d.video_done = false;
    d.audio_done = false;
    d.video_end_us = 0;
    d.audio_end_frames = 0;
    // With the new generation, so the worker never judges its first
    // pictures by the old clock.
    d.clock_us = 0;
    d.clock_at = SteadyClock::now();
    d.Demand();
  }
  PublishClock(0);
  sound_synced_ = false;
  picture_stale_ = picture_ != nullptr;
  if (state_ == State::kRunning) {
    if (voice_playing_) {
      FeedSound(0);
    } else {
      StartVoice();
    }
  }
  TakePicture(0, true);
  PresentIfShown();
  return kMovieOk;
}

void FfmpegGraph::Composite(uint32_t* picture, int width, int height, const PixelRect& clip) {
  Update();
  if (!Shown()) return;
  const PixelRect dest = Area();
  if (picture_) {
    movie::DrawFrame(picture, width, height, clip, dest, picture_->pixels.data(), picture_->width,
                     picture_->height);
  } else {
    movie::FillArea(picture, width, height, clip, dest, 0);
  }
}

bool FfmpegGraph::HidesCursorAt(int x, int y) const {
  if (!Shown() || !hide_cursor_) return false;
  const PixelRect r = Area();
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

class FfmpegBackend : public MovieBackend {
 public:
  MovieResult Begin() override {
    av_log_set_level(AV_LOG_ERROR);
    return kMovieOk;
  }
  void End() override {}
  MovieResult CreateGraph(std::unique_ptr<MovieGraph>* out) override {
    return CreateFfmpegGraph(out, false);
  }
};

}  // namespace

MovieBackend& FfmpegMovieBackend() {
  static FfmpegBackend backend;
  return backend;
}

MovieResult CreateFfmpegGraph(std::unique_ptr<MovieGraph>* out, bool wait_for_decoder) {
  if (!out) return kMovieEPointer;
  out->reset(new (std::nothrow) FfmpegGraph(wait_for_decoder));
  return *out ? kMovieOk : kMovieEOutOfMemory;
}

void CompositeMovies(uint32_t* picture, int width, int height, const PixelRect& r) {
  if (!picture || width <= 0 || height <= 0) return;
  std::vector<FfmpegGraph*> order(g_graphs);
  std::sort(order.begin(), order.end(),
            [](const FfmpegGraph* a, const FfmpegGraph* b) { return a->order() < b->order(); });
  for (FfmpegGraph* g : order) g->Composite(picture, width, height, r);
}

namespace {

// The window picture with the movies drawn over it, handed to the display
// in its stead; the window picture itself keeps the game's drawing.
std::vector<uint32_t> g_shown;

const uint32_t* OverlayMovies(const uint32_t* picture, int width, int height, const PixelRect& r) {
  if (!picture || width <= 0 || height <= 0 || !MoviesVisible()) return picture;
  const size_t size = size_t(width) * size_t(height);
  try {
    if (g_shown.size() != size) g_shown.assign(size, 0);
  } catch (const std::bad_alloc&) {
    g_shown.clear();
    return picture;  // the game picture alone rather than nothing
  }
  // r comes clipped to the picture; only it is read by the display.
  for (int y = r.top; y < r.bottom; ++y) {
    const size_t at = size_t(y) * size_t(width) + size_t(r.left);
    std::memcpy(g_shown.data() + at, picture + at, size_t(r.right - r.left) * 4);
  }
  CompositeMovies(g_shown.data(), width, height, r);
  return g_shown.data();
}

}  // namespace

bool MoviesVisible() {
  return std::any_of(g_graphs.begin(), g_graphs.end(), [](const FfmpegGraph* g) { return g->Shown(); });
}

bool MovieHidesCursorAt(int x, int y) {
  return std::any_of(g_graphs.begin(), g_graphs.end(),
                     [&](const FfmpegGraph* g) { return g->HidesCursorAt(x, y); });
}

void ShutdownMovies() {
  for (FfmpegGraph* g : g_graphs) g->Close();
  std::vector<uint32_t>().swap(g_shown);
}

}  // namespace plat
