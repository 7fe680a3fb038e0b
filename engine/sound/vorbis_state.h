// The libogg and libvorbis records of one Ogg Vorbis stream being decoded
// from chunks of bytes, and the float-to-16-bit conversion of its samples.
#pragma once
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>

// f x 32767 in single precision, truncated toward zero, clamped to
// -32768..32767 (NaN gives -32768).
inline int16_t FloatToPcm16(float f) {
  const float v = f * 32767.0f;
  if (v >= 32767.0f) return 32767;
  if (v > -32768.0f) return static_cast<int16_t>(v);
  return -32768;
}

class VorbisState {
 public:
  // Samples per channel in one converted block: 4096 16-bit values at most.
  static constexpr int kBlockValues = 4096;
  static constexpr uint32_t kChunk = 4096;

  VorbisState();
  ~VorbisState();
  VorbisState(const VorbisState&) = delete;
  VorbisState& operator=(const VorbisState&) = delete;

  // Frees every record; the state can be used again.
  void Clear();

  // Room for n more input bytes in the sync layer, or null.
  uint8_t* InputBuffer(uint32_t n);
  void InputWritten(uint32_t n);

  // Starts the logical stream from its first page and reads the three
  // headers, calling more() whenever input runs out (false: none left).
  // 1 ready to decode, 0 when the first input gives no page, -1 broken.
  template <typename More>
  int ReadHeaders(More&& more);

  // Next packet of the logical stream into packet_: 1, or 0 when none is
  // buffered (holes are skipped).
  int NextPacket();
  // Next page from the sync layer submitted to the stream: 1, 0 when the
  // sync layer needs more input.
  int SubmitPage();
  // Synthesises packet_ into the decoder's PCM.
  void Synthesize();
  // Samples per channel waiting, at most one block; pcm receives the
  // channel arrays.
  int PendingBlock(float*** pcm);
  void Consume(int samples);
  // Converts samples per channel of pcm, interleaved, into out.
  void Convert(float** pcm, int samples, int16_t* out) const;

  bool Ready() const { return dsp_init_; }
  int Channels() const { return info_init_ ? info_.channels : 0; }
  long Rate() const { return info_init_ ? info_.rate : 0; }
  bool SawEndOfStream() const { return eos_; }

 private:
  int StartStream();
  int TakeHeader();

  ogg_sync_state sync_;
  ogg_stream_state stream_;
  ogg_page page_;
  ogg_packet packet_;
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  bool sync_init_ = false;
  bool stream_init_ = false;
  bool info_init_ = false;
  bool dsp_init_ = false;
  bool block_init_ = false;
  bool eos_ = false;
  int headers_ = 0;
};

template <typename More>
int VorbisState::ReadHeaders(More&& more) {
  if (!more()) return 0;
  int r = StartStream();
  if (r != 1) return r;
  while (headers_ < 3) {
    const int p = ogg_stream_packetout(&stream_, &packet_);
    if (p < 0) return -1;  // a hole inside the headers
    if (p == 1) {
      if (TakeHeader() != 1) return -1;
      continue;
    }
    const int g = ogg_sync_pageout(&sync_, &page_);
    if (g == 1) {
      ogg_stream_pagein(&stream_, &page_);  // pages of other streams are ignored
      continue;
    }
    if (g < 0) continue;
    if (!more()) return -1;
  }
  if (vorbis_synthesis_init(&dsp_, &info_) != 0) return -1;
  dsp_init_ = true;
  if (vorbis_block_init(&dsp_, &block_) != 0) return -1;
  block_init_ = true;
  return 1;
}
