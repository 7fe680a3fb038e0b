/*
 * Push decoder over libogg and libvorbis: file bytes enter a sync buffer, leave it as pages, are
 * split into packets, and decode to float blocks that end as interleaved 16-bit PCM. Each
 * InputBuffer call is paired with InputWritten before pages are pulled. StartStream takes the
 * first page and the first header; after that, a 0 from NextPacket calls for another page, and a 0
 * from SubmitPage for more input. The init flags record which library structs are live, so Clear
 * can run at any stage and more than once.
 */
#include "engine/sound/vorbis_state.h"

#include <cstring>

VorbisState::VorbisState() {
  std::memset(&sync_, 0, sizeof sync_);
  std::memset(&stream_, 0, sizeof stream_);
  std::memset(&page_, 0, sizeof page_);
  std::memset(&packet_, 0, sizeof packet_);
  std::memset(&info_, 0, sizeof info_);
  std::memset(&comment_, 0, sizeof comment_);
  std::memset(&dsp_, 0, sizeof dsp_);
  std::memset(&block_, 0, sizeof block_);
}

VorbisState::~VorbisState() { Clear(); }

// The block and decoder state go before info_, which the decoder state still points to while it is
// being cleared. The page and packet are only zeroed, as they point into library-owned memory.
void VorbisState::Clear() {
  if (block_init_) vorbis_block_clear(&block_);
  if (dsp_init_) vorbis_dsp_clear(&dsp_);
  if (stream_init_) ogg_stream_clear(&stream_);
  if (info_init_) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  if (sync_init_) ogg_sync_clear(&sync_);
  block_init_ = dsp_init_ = stream_init_ = info_init_ = sync_init_ = false;
  eos_ = false;
  headers_ = 0;
  std::memset(&page_, 0, sizeof page_);
  std::memset(&packet_, 0, sizeof packet_);
}

uint8_t* VorbisState::InputBuffer(uint32_t n) {
  if (!sync_init_) {
    ogg_sync_init(&sync_);
    sync_init_ = true;
  }
  return reinterpret_cast<uint8_t*>(ogg_sync_buffer(&sync_, static_cast<long>(n)));
}

void VorbisState::InputWritten(uint32_t n) { ogg_sync_wrote(&sync_, static_cast<long>(n)); }

int VorbisState::StartStream() {
  if (!sync_init_) return 0;
  // Bytes before the first page are skipped; the page must be in the first
  // input.
  int g;
  while ((g = ogg_sync_pageout(&sync_, &page_)) < 0) {
  }
  // 0 means no page was found, so not Ogg; failures past this point return -1 for a broken stream.
  if (g != 1) return 0;
  if (ogg_stream_init(&stream_, ogg_page_serialno(&page_)) != 0) return -1;
  stream_init_ = true;
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
  info_init_ = true;
  if (ogg_stream_pagein(&stream_, &page_) != 0) return -1;
  if (ogg_stream_packetout(&stream_, &packet_) != 1) return -1;
  return TakeHeader();
}

int VorbisState::TakeHeader() {
  if (vorbis_synthesis_headerin(&info_, &comment_, &packet_) != 0) return -1;
  ++headers_;
  return 1;
}

int VorbisState::NextPacket() {
  for (;;) {
    const int p = ogg_stream_packetout(&stream_, &packet_);
    if (p == 1) return 1;
    // A negative result marks a gap in the data, so the loop moves on to the next packet.
    if (p == 0) return 0;
  }
}

int VorbisState::SubmitPage() {
  for (;;) {
    const int g = ogg_sync_pageout(&sync_, &page_);
    if (g == 0) return 0;
    if (g < 0) continue;
    // A page with another serial number is refused by pagein, so its end flag does not set eos_; 1
    // is still returned.
    if (ogg_stream_pagein(&stream_, &page_) == 0 && ogg_page_eos(&page_)) eos_ = true;
    return 1;
  }
}

void VorbisState::Synthesize() {
  if (vorbis_synthesis(&block_, &packet_) == 0) vorbis_synthesis_blockin(&dsp_, &block_);
}

int VorbisState::PendingBlock(float*** pcm) {
  const int n = vorbis_synthesis_pcmout(&dsp_, pcm);
  if (n <= 0) return 0;
  // Caps samples per channel so that samples times channels fits in kBlockValues; the rest stays
  // pending until Consume.
  const int limit = kBlockValues / info_.channels;
  return n < limit ? n : limit;
}

void VorbisState::Consume(int samples) { vorbis_synthesis_read(&dsp_, samples); }

void VorbisState::Convert(float** pcm, int samples, int16_t* out) const {
  const int channels = info_.channels;
  for (int c = 0; c < channels; ++c) {
    const float* src = pcm[c];
    // Channel c starts at out[c] and steps by the channel count: in stereo, sample 3 of channel 1
    // lands at out[7].
    int16_t* dst = out + c;
    for (int i = 0; i < samples; ++i) dst[i * channels] = FloatToPcm16(src[i]);
  }
}
