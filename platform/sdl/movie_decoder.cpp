/*
 * Demuxes and decodes one movie with FFmpeg on a worker thread, producing 32-bit pictures and
 * 16-bit stereo sound. Open prepares the file and codecs, and must come before Start. The worker
 * then loops: it handles a rewind, sees which queue has room, and takes one small step with the
 * lock released, which receives a frame, feeds a packet or reads the file. Results are queued
 * under the lock only if their generation is still current, so nothing decoded before a rewind
 * slips through. Close joins the thread before it frees what the thread used.
 */
#include "platform/sdl/movie_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/files.h"

namespace plat::movie {

namespace {

// Pictures above these are refused: a hostile file must not make us
// allocate without bound.
constexpr int kMaxSide = 4096;
// That is 9,437,184 pixels, or 36 MiB at four bytes each. A 4096 by 4096 picture passes the side
// limit but fails this one.
constexpr int64_t kMaxArea = int64_t{4096} * 2304;

// 32 MiB for the waiting packets of both streams together. It is checked before a read, so the
// last packet may overshoot it.
constexpr size_t kQueuedPacketBytes = size_t{32} << 20;
// Counts errors in a row, since a good frame resets the counter; the 65th ends the stream.
constexpr int kMaxDecodeErrors = 64;

bool PictureSizeOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxArea;
}

bool FramesPerSecondOk(AVRational r) { return r.num > 0 && r.den > 0; }

}  // namespace

int Decoder::ReadCallback(void* opaque, uint8_t* buf, int size) {
  auto* d = static_cast<Decoder*>(opaque);
  if (size <= 0) return 0;
  size_t got = 0;
  if (!ReadFull(d->fd_, buf, size_t(size), &got)) return AVERROR(EIO);
  d->file_pos_ += int64_t(got);
  // A short read near the end still hands over its bytes. Only an empty one reports the end, as
  // FFmpeg expects AVERROR_EOF there and not 0.
  return got == 0 ? AVERROR_EOF : int(got);
}

int64_t Decoder::SeekCallback(void* opaque, int64_t offset, int whence) {
  auto* d = static_cast<Decoder*>(opaque);
  // AVSEEK_FORCE is a flag mixed into whence and would spoil the comparisons below. AVSEEK_SIZE
  // asks for the size and must not move the position.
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

// FFmpeg polls this during long operations and gives up on a nonzero result, which keeps Close
// from waiting long. It runs without the lock, hence the atomic quit_.
int Decoder::InterruptCallback(void* opaque) {
  return static_cast<Decoder*>(opaque)->quit_.load() ? 1 : 0;
}

// A movie file never gets to open other files or addresses (playlists and
// the like).
int Decoder::RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

namespace {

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

}  // namespace

// An early return leaves whatever was already set up in the members; Close, which the destructor
// also calls, frees it.
MovieResult Decoder::Open(const char* sjis_path) {
  fd_ = OpenFile(sjis_path, OpenMode::kRead);
  if (fd_ < 0) return kMovieErrFileNotFound;
  constexpr int kIoBuffer = 64 * 1024;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return kMovieEOutOfMemory;
  io_ = avio_alloc_context(buffer, kIoBuffer, 0, this, ReadCallback, nullptr, SeekCallback);
  if (!io_) {
    // The buffer has no owner until the I/O context exists. After that Close frees it through
    // io_->buffer, because FFmpeg may have replaced it.
    av_free(buffer);
    return kMovieEOutOfMemory;
  }
  format_ = avformat_alloc_context();
  if (!format_) return kMovieEOutOfMemory;
  // The context needs its input and callbacks before avformat_open_input, which already reads
  // through them; that is why it gets no file name.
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
    // The index is set only once the codec is open, so has_video() implies a usable video_. A
    // stream that fails here is treated as absent and the other can still play.
    if (PictureSizeOk(s->codecpar->width, s->codecpar->height) && (video_ = OpenCodec(s))) {
      video_index_ = v;
      video_time_base_ = s->time_base;
      AVRational fps = FramesPerSecondOk(s->avg_frame_rate) ? s->avg_frame_rate : s->r_frame_rate;
      if (FramesPerSecondOk(fps)) {
        // For 30000/1001 frames per second this gives 33,367 microseconds. The result stays
        // between a millisecond and a second; with no usable rate the default of 40,000 remains.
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
  // start_time is in microseconds. It is subtracted from the timestamps later, so that the movie
  // begins at 0.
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

// Works after a partly failed Open and when called twice, since each resource is reset once
// released.
void Decoder::Close() {
  if (thread_.joinable()) {
    {
      SharedQueues::Lock q(shared);
      // Set under the lock, so the worker cannot test quit_, miss the wake-up and then sleep on,
      // which would hang the join.
      quit_ = true;
      q.WakeWorker();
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

int64_t QueueState::EstimatedUs(SteadyClock::time_point now) const {
  if (!clock_running) return clock_us;
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - clock_at);
  // With clock_us at 2,000,000 and a rate of 0.5, the estimate 100 ms later is 2,050,000.
  return clock_us + int64_t(double(elapsed.count()) * clock_rate);
}

void QueueState::DropLatePictures() {
  if (!drop_late) return;
  // The front goes only when its successor is due: with pictures at 0, 40,000 and 80,000 and the
  // clock at 50,000, the one at 0 is dropped and 40,000 stays on show.
  const int64_t now_us = EstimatedUs(SteadyClock::now());
  while (pictures.size() >= 2 && pictures[1].pts_us <= now_us) pictures.pop_front();
}

SteadyClock::time_point QueueState::NextPictureDue() const {
  if (!drop_late || !clock_running || pictures.size() < 2 || !(clock_rate > 0)) {
    return SteadyClock::time_point::max();
  }
  // With the second picture at 90,000, the clock at 50,000 and a rate of 2, it falls due 20,000
  // microseconds after clock_at. The cap of ten seconds keeps the cast in range; Main simply asks
  // again after waking early.
  const double wait_us = double(pictures[1].pts_us - clock_us) / clock_rate;
  const auto capped = std::chrono::microseconds(int64_t(std::clamp(wait_us, 0.0, 10e6)));
  return clock_at + capped;
}

void Decoder::Main() {
  SharedQueues::Lock q(shared);
  while (!quit_) {
    q->DropLatePictures();
    if (worker_generation_ != q->generation) {
      const uint64_t g = q->generation;
      q.Unlocked([&] { SeekToStart(); });
      // Records the generation read before the seek. If another rewind came in meanwhile, the
      // numbers still differ and the loop seeks again.
      worker_generation_ = g;
      continue;
    }
    // The demand this decision answers: a change while working wakes us.
    const uint64_t seen = q->demand;
    const bool want_video = has_video() && !q->video_done && q->pictures.size() < kQueuedPictures;
    const bool want_audio = has_audio() && !q->audio_done && q->queued_samples < kQueuedSamples;
    Step step = Step::kBlocked;
    if (q->started && (want_video || want_audio)) {
      step = q.Unlocked([&] {
        try {
          return Work(want_video, want_audio);
        } catch (const std::bad_alloc&) {
          return Step::kBlocked;
        }
      });
    }
    if (step == Step::kBlocked) {
      q->idle = true;
      // Stores the demand the decision was based on. If it changed during the work, WorkerStuck()
      // stays false and the wait below returns at once.
      q->idle_demand = seen;
      q.Notify();
      q.WaitForDemand([&] { return quit_ || q->demand != seen; }, q->NextPictureDue());
      q->idle = false;
    }
  }
}

Decoder::Step Decoder::Work(bool want_video, bool want_audio) {
  // Decoders are drained before they are fed: Feed is reached only after a receive asked for
  // input, so the decoder has room for the packet. One action per call lets Main notice a quit or
  // rewind in between.
  if (want_video && ReceiveVideo() == Step::kProgress) return Step::kProgress;
  if (want_audio && ReceiveAudio() == Step::kProgress) return Step::kProgress;
  if (want_video && Feed(video_index_)) return Step::kProgress;
  if (want_audio && Feed(audio_index_)) return Step::kProgress;
  // Here the wanted streams have no packets left, so the bytes counted belong to a stream not
  // wanted now. The limit stops reading ahead from piling up more of them.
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
    // A null packet starts draining: the decoder gives up its remaining frames and then
    // AVERROR_EOF, which leads to FinishVideo or FinishAudio. The flag makes sure it is sent once
    // per pass.
    avcodec_send_packet(c, nullptr);
    return true;
  }
  return false;
}

void Decoder::ReadPacket() {
  const int r = av_read_frame(format_, packet_);
  // Every failure counts as the end of the file, a read error or an interruption included.
  if (r < 0) {
    demux_done_ = true;
    return;
  }
  const int index = packet_->stream_index;
  // An empty packet is left out because a decoder could take it for the end of input.
  if ((index == video_index_ || index == audio_index_) && packet_->size > 0) {
    AVPacket* copy = av_packet_alloc();
    if (copy) {
      // The move leaves packet_ blank, so the unref below does nothing. If the allocation failed,
      // that unref frees the data and the packet is lost.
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
  // Tries a seek by time, then by byte, and at last rewinds the raw input and clears the demuxer's
  // buffers.
  if (av_seek_frame(format_, -1, start, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
    avio_seek(format_->pb, 0, SEEK_SET);
    avformat_flush(format_);
  }
  // A drained decoder takes no more packets until it is flushed.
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
  SharedQueues::Lock q(shared);
  // The main thread may have rewound while this picture was being decoded, so the check and the
  // push share one lock.
  if (worker_generation_ != q->generation) return false;
  p.generation = q->generation;
  q->pictures.push_back(std::move(p));
  q->DropLatePictures();
  q.Notify();
  return true;
}

bool Decoder::PushSound(SoundChunk&& c) {
  SharedQueues::Lock q(shared);
  if (worker_generation_ != q->generation) return false;
  c.generation = q->generation;
  // Counts stereo sample frames, not single values: 2,048 values add 1,024.
  q->queued_samples += c.frames();
  q->sound.push_back(std::move(c));
  q.Notify();
  return true;
}

void Decoder::FinishVideo() {
  SharedQueues::Lock q(shared);
  if (worker_generation_ != q->generation) return;
  q->video_done = true;
  // The end is one frame past the start of the last picture: 4,960,000 plus 40,000 gives
  // 5,000,000. Without any picture it is 0.
  q->video_end_us = last_pts_us_ < 0 ? 0 : last_pts_us_ + frame_us_;
  q.Notify();
}

void Decoder::FinishAudio() {
  SharedQueues::Lock q(shared);
  if (worker_generation_ != q->generation) return;
  q->audio_done = true;
  q->audio_end_frames = next_sample_;
  q.Notify();
}

Decoder::Step Decoder::ReceiveVideo() {
  const int r = avcodec_receive_frame(video_, frame_);
  if (r == AVERROR(EAGAIN)) return Step::kNeedInput;
  if (r == AVERROR_EOF || (r < 0 && ++video_errors_ > kMaxDecodeErrors)) {
    FinishVideo();
    return Step::kProgress;
  }
  // A lone error counts as progress, so the next step asks the decoder again.
  if (r < 0) return Step::kProgress;
  video_errors_ = 0;

  int64_t pts_us;
  const int64_t ts = frame_->best_effort_timestamp;
  if (ts != AV_NOPTS_VALUE) {
    pts_us = av_rescale_q(ts, video_time_base_, AVRational{1, 1000000}) - zero_us_;
  } else {
    pts_us = last_pts_us_ < 0 ? 0 : last_pts_us_ + frame_us_;
  }
  // Times must rise strictly and not start below 0: after 80,000, another 80,000 becomes 80,001.
  pts_us = std::max<int64_t>(pts_us, last_pts_us_ < 0 ? 0 : last_pts_us_ + 1);
  last_pts_us_ = pts_us;

  const int fw = frame_->width;
  const int fh = frame_->height;
  // Checked again for each frame, because the size can change in mid-stream.
  if (!PictureSizeOk(fw, fh) || frame_->format < 0) {
    av_frame_unref(frame_);
    return Step::kProgress;
  }
  int tw, th;
  {
    SharedQueues::Lock q(shared);
    // A worker behind the clock skips converting pictures whose time is
    // already over, but never two in a row, so that a slow machine still
    // shows every other one.
    const bool over = q->drop_late && pts_us + frame_us_ <= q->EstimatedUs(SteadyClock::now());
    if (over && !skipped_last_) {
      skipped_last_ = true;
      av_frame_unref(frame_);
      return Step::kProgress;
    }
    skipped_last_ = false;
    tw = q->target_width;
    th = q->target_height;
  }
  // A target of 0, or one beyond the limits, falls back to the frame's own size, which has already
  // passed.
  if (!PictureSizeOk(tw, th)) {
    tw = fw;
    th = fh;
  }
  // Reuses the scaler while sizes and format match and rebuilds it otherwise, so a new target size
  // takes effect with the next picture.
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
  // From here on a false return leaves resampler_ null, which Resample checks.
  swr_free(&resampler_);
  av_channel_layout_uninit(&resampler_layout_);
  if (f->sample_rate <= 0 || f->sample_rate > 768000 || f->format < 0 ||
      f->ch_layout.nb_channels <= 0 || f->ch_layout.nb_channels > 64) {
    return false;
  }
  AVChannelLayout in{};
  // Some files give only a channel count; two unnamed channels are then taken as stereo.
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
  // Keeps the frame's own layout and not the substituted one, as the next frame is compared with
  // it.
  av_channel_layout_copy(&resampler_layout_, &f->ch_layout);
  return true;
}

// Converts in (or, for null, what the resampler still holds) and queues it.
void Decoder::Resample(const AVFrame* in) {
  if (!resampler_) return;
  const int in_frames = in ? in->nb_samples : 0;
  // An upper bound that includes samples held back earlier; the buffer is cut to the real count
  // afterwards.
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
  // Chunks join without gaps: one of 1,024 frames starting at 2,048 puts the next at 3,072.
  c.first = next_sample_;
  next_sample_ += n;
  PushSound(std::move(c));
}

Decoder::Step Decoder::ReceiveAudio() {
  const int r = avcodec_receive_frame(audio_, frame_);
  if (r == AVERROR(EAGAIN)) return Step::kNeedInput;
  if (r == AVERROR_EOF || (r < 0 && ++audio_errors_ > kMaxDecodeErrors)) {
    // The resampler's tail must be queued first, since FinishAudio publishes next_sample_ as the
    // end of the sound.
    Resample(nullptr);
    FinishAudio();
    return Step::kProgress;
  }
  if (r < 0) return Step::kProgress;
  audio_errors_ = 0;
  if (frame_->nb_samples > 0 && MakeResampler(frame_)) {
    // Only the first frame's timestamp places the sound; after that samples are counted. A start
    // at 500,000 microseconds gives frame 22,050 at 44,100 Hz, and a negative one gives 0.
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

}  // namespace plat::movie
