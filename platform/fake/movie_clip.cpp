/*
 * Encodes a short clip with FFmpeg and muxes it into an MPEG file. WriteTestClip sets up the
 * encoders and their streams, opens the file and writes the header; then it encodes each picture
 * followed by enough sound to reach that picture's end, and finally flushes the encoders and
 * writes the trailer. The FFmpeg objects belong to one Writer, so every early return releases
 * them. Pictures and sound share its single frame and packet, which works because each Encode call
 * finishes before the next begins.
 */
#include "platform/fake/movie_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace plat::fake {

namespace {

struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  std::string error;

  // Runs after partial set-ups too; the free functions accept null. The file is closed first
  // because freeing the format context does not close it.
  ~Writer() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  bool Fail(const std::string& what) {
    error = what;
    return false;
  }

  // Sends frame f (null to flush) and writes every packet that comes out.
  bool Encode(AVCodecContext* c, AVStream* s, AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return Fail("send_frame");
    for (;;) {
      // One frame may yield no packet or several. EAGAIN means the encoder wants more input and
      // EOF that a flush is complete, so both end the loop as success.
      const int r = avcodec_receive_packet(c, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("receive_packet");
      // The encoder stamps in its own time base and the muxer expects the stream's: at 25 pictures
      // a second, time 1 becomes 3600 in a 1/90000 base. The stream's base is read for each packet
      // because writing the header may change it.
      av_packet_rescale_ts(packet, c->time_base, s->time_base);
      packet->stream_index = s->index;
      if (av_interleaved_write_frame(format, packet) < 0) return Fail("write_frame");
    }
  }
};

}  // namespace

std::vector<uint32_t> ColourRun(const std::vector<uint32_t>& colours, int frames_each) {
  std::vector<uint32_t> out;
  for (uint32_t c : colours) out.insert(out.end(), size_t(frames_each), c);
  return out;
}

bool WriteTestClip(const std::string& host_path, const TestClip& clip, std::string* error) {
  // The muxer's notes on stream compliance mean nothing for test clips.
  av_log_set_level(AV_LOG_ERROR);
  Writer w;
  auto done = [&](bool ok) {
    if (!ok && error) *error = w.error;
    return ok;
  };
  if (clip.colours.empty() || clip.width <= 0 || clip.height <= 0 || clip.frames_per_second <= 0) {
    w.error = "empty clip";
    return done(false);
  }
  if (avformat_alloc_output_context2(&w.format, nullptr, "mpeg", host_path.c_str()) < 0) {
    w.error = "no mpeg muxer";
    return done(false);
  }
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.frame || !w.packet) return done(w.Fail("out of memory"));

  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (!vcodec) return done(w.Fail("no MPEG-1 encoder"));
  w.video = avcodec_alloc_context3(vcodec);
  w.video->width = clip.width;
  w.video->height = clip.height;
  w.video->time_base = AVRational{1, clip.frames_per_second};
  w.video->framerate = AVRational{clip.frames_per_second, 1};
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->gop_size = 5;
  // Without B-frames, packets leave the encoder in picture order.
  w.video->max_b_frames = 0;
  // Selects a fixed quantiser, 2 here, through global_quality.
  w.video->flags |= AV_CODEC_FLAG_QSCALE;
  w.video->global_quality = FF_QP2LAMBDA * 2;
  w.video->bit_rate = 4000000;
  if (avcodec_open2(w.video, vcodec, nullptr) < 0) return done(w.Fail("open MPEG-1 encoder"));
  w.video_stream = avformat_new_stream(w.format, nullptr);
  if (!w.video_stream) return done(w.Fail("new stream"));
  w.video_stream->time_base = w.video->time_base;
  avcodec_parameters_from_context(w.video_stream->codecpar, w.video);

  if (clip.audio) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!acodec) return done(w.Fail("no MP2 encoder"));
    w.audio = avcodec_alloc_context3(acodec);
    w.audio->sample_rate = 44100;
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&w.audio->ch_layout, &stereo);
    w.audio->bit_rate = 192000;
    w.audio->time_base = AVRational{1, 44100};
    if (avcodec_open2(w.audio, acodec, nullptr) < 0) return done(w.Fail("open MP2 encoder"));
    w.audio_stream = avformat_new_stream(w.format, nullptr);
    if (!w.audio_stream) return done(w.Fail("new stream"));
    w.audio_stream->time_base = w.audio->time_base;
    avcodec_parameters_from_context(w.audio_stream->codecpar, w.audio);
  }

  if (avio_open(&w.format->pb, host_path.c_str(), AVIO_FLAG_WRITE) < 0) {
    return done(w.Fail("cannot create " + host_path));
  }
  if (avformat_write_header(w.format, nullptr) < 0) return done(w.Fail("write header"));

  // Pictures: each colour goes through the same colour conversion a player
  // uses on the way back.
  w.scaler = sws_getContext(clip.width, clip.height, AV_PIX_FMT_0RGB32, clip.width, clip.height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!w.scaler) return done(w.Fail("scaler"));
  std::vector<uint32_t> rgb(size_t(clip.width) * size_t(clip.height));
  const int total_frames = int(clip.colours.size());
  // 50 pictures at 25 a second give 2000 ms, which is 88,200 samples per channel when no samples
  // are supplied.
  const int audio_ms = clip.audio_ms > 0 ? clip.audio_ms : total_frames * 1000 / clip.frames_per_second;
  const int64_t audio_total = !clip.audio            ? 0
                              : !clip.samples.empty() ? int64_t(clip.samples.size() / 2)
                                                      : int64_t(audio_ms) * 44100 / 1000;
  int64_t audio_done = 0;

  auto write_audio_until = [&](int64_t until_sample) {
    // Sound advances by whole encoder frames, so it may run past the mark. With 1152 samples a
    // frame and a mark of 1764, two frames are written and audio_done becomes 2304; the next call
    // continues from there. In the last frame, samples beyond audio_total are silence.
    while (w.audio && audio_done < std::min(until_sample, audio_total)) {
      const int n = w.audio->frame_size;
      // The encoder may still hold a reference to the previous buffer, so each round drops ours
      // and allocates a new one. The unref also resets the fields, which is why they are set
      // again.
      av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->nb_samples = n;
      w.frame->sample_rate = 44100;
      av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
      if (av_frame_get_buffer(w.frame, 0) < 0) return w.Fail("audio buffer");
      auto* s = reinterpret_cast<int16_t*>(w.frame->data[0]);
      for (int i = 0; i < n; ++i) {
        const int64_t k = audio_done + i;
        int16_t v = 0;
        if (k < audio_total && !clip.samples.empty()) {
          s[2 * i] = clip.samples[size_t(2 * k)];
          s[2 * i + 1] = clip.samples[size_t(2 * k + 1)];
          continue;
        }
        if (k < audio_total && clip.tone_hz > 0) {
          // The phase comes from the absolute sample number k, so the tone runs on without a click
          // between frames.
          v = int16_t(std::lround(clip.amplitude * std::sin(2 * M_PI * clip.tone_hz * double(k) / 44100)));
        }
        s[2 * i] = v;
        s[2 * i + 1] = v;
      }
      w.frame->pts = audio_done;
      audio_done += n;
      if (!w.Encode(w.audio, w.audio_stream, w.frame)) return false;
    }
    return true;
  };

  for (int i = 0; i < total_frames; ++i) {
    if (clip.paint) {
      // The buffer is not cleared between pictures: paint finds the previous picture's pixels in
      // it, and zeros at the first.
      clip.paint(i, rgb.data());
    } else {
      std::fill(rgb.begin(), rgb.end(), clip.colours[size_t(i)] & 0x00FFFFFFu);
    }
    av_frame_unref(w.frame);
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = clip.width;
    w.frame->height = clip.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return done(w.Fail("picture buffer"));
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(rgb.data())};
    const int src_stride[1] = {clip.width * 4};
    sws_scale(w.scaler, src, src_stride, 0, clip.height, w.frame->data, w.frame->linesize);
    w.frame->pts = i;
    if (!w.Encode(w.video, w.video_stream, w.frame)) return done(false);
    // Keeps the two streams close together in the file: after picture 0 at 25 a second, the sound
    // must reach sample 1764.
    if (!write_audio_until(int64_t(i + 1) * 44100 / clip.frames_per_second)) return done(false);
  }
  // Writes what is left when the sound outlasts the pictures.
  if (!write_audio_until(audio_total)) return done(false);
  // Both encoders must hand over their delayed packets before the trailer ends the file.
  if (!w.Encode(w.video, w.video_stream, nullptr)) return done(false);
  if (w.audio && !w.Encode(w.audio, w.audio_stream, nullptr)) return done(false);
  if (av_write_trailer(w.format) < 0) return done(w.Fail("write trailer"));
  return done(true);
}

}  // namespace plat::fake
