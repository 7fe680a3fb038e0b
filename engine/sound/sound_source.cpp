/*
 * Reads WAVE and Ogg Vorbis sounds from a pack or from disk and plays them through device buffers.
 * SoundSource decodes a whole file into data_ and records format_ and data_size_; SoundBuffer adds
 * voices, each a device buffer with its own copy of those samples. The order is Attach, then Load
 * or MakeBlank, then CreateVoice, then the calls that take a voice number. The stream functions
 * instead leave the file open at its sound data and read within the limits stream_base_ and
 * stream_end_. Release returns an object to the empty state, ready for another load.
 */
#include "engine/sound/sound_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/memory_file.h"
#include "platform/encoding.h"
#include "platform/texts.h"
#include "platform/message_box.h"

namespace {

// Built byte by byte, so it needs no alignment and does not depend on the host's byte order. Bytes
// 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Walks the chunks of a WAVE image through read(offset, target, n), which
// fails when the n bytes are not all there.
template <typename Read>
bool ParseWavWith(Read&& read, uint32_t size, WavChunkInfo* out) {
  // Returns true with out filled, or false with out untouched. A file may lack a "data" chunk and
  // still pass; has_data tells the two cases apart.
  uint8_t head[12];
  if (size < 12 || !read(0, head, 12)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  WavChunkInfo info;
  bool have_format = false;
  // 64 bits wide because a chunk's length may be close to 4 GB; in 32 bits the sum below could
  // wrap and send the walk backwards.
  uint64_t pos = 12;
  while (pos + 8 <= size) {
    uint8_t chunk[8];
    if (!read(static_cast<uint32_t>(pos), chunk, 8)) return false;
    const uint32_t length = Le32(chunk + 4);
    const uint64_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t f[16];
      // Longer format chunks are accepted: the first 16 bytes are read, and the step at the end of
      // the loop skips the rest.
      if (length < 16 || body + 16 > size || !read(static_cast<uint32_t>(body), f, 16)) {
        return false;
      }
      info.format.format_tag = Le16(f);
      info.format.channels = Le16(f + 2);
      info.format.samples_per_sec = Le32(f + 4);
      info.format.avg_bytes_per_sec = Le32(f + 8);
      info.format.block_align = Le16(f + 12);
      info.format.bits_per_sample = Le16(f + 14);
      info.format.extra_size = 0;
      if (!IsSupportedPcm(info.format)) return false;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // Samples without a format cannot be played.
      if (!have_format) return false;
      info.data_offset = static_cast<uint32_t>(body);
      // A length that runs past the end is cut to what is there: in a file of 1000 bytes with the
      // samples at 44, a claimed 5000 becomes 956. LoadWav relies on this when it copies without a
      // further check.
      info.data_size = static_cast<uint32_t>(std::min<uint64_t>(length, size - body));
      info.has_data = true;
      *out = info;
      return true;
    }
    // RIFF chunks are padded to an even size. A chunk of length 5 at position 12 has its body at
    // 20, and the next chunk starts at 26, not 25.
    pos = body + length + (length & 1);
  }
  if (!have_format) return false;
  *out = info;
  return true;  // no "data": a sound of zero length
}

const char* LockFailedText() { return plat::SystemText(plat::TextId::kSoundLockFailed); }

// Null for any other code, in which case CreateVoice shows just the general message.
const char* LockErrorName(plat::SoundResult r) {
  switch (r) {
    case plat::kDsErrInvalidParam: return "DSERR_INVALIDPARAM";
    case plat::kDsErrInvalidCall: return "DSERR_INVALIDCALL";
    case plat::kDsErrPrioLevelNeeded: return "DSERR_PRIOLEVELNEEDED";
    case plat::kDsErrBufferLost: return "DSERR_BUFFERLOST";
    default: return nullptr;
  }
}

// Takes a 64-bit value so that a current setting plus a delta can be added without overflow before
// it is limited.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

}  // namespace

bool IsSupportedPcm(const plat::WaveFormat& f) { return plat::IsPlayablePcm(f); }

bool ParseWav(const uint8_t* bytes, uint32_t size, WavChunkInfo* out) {
  if (!bytes || !out) return false;
  auto read = [&](uint32_t offset, void* target, uint32_t n) {
    // The sum is made in 64 bits, so a large offset cannot wrap round and pass the test.
    if (uint64_t{offset} + n > size) return false;
    std::memcpy(target, bytes + offset, n);
    return true;
  };
  return ParseWavWith(read, size, out);
}

// ---------------------------------------------------------------------------
// SoundSource

SoundSource::SoundSource() = default;

SoundSource::~SoundSource() { SoundSource::Release(); }

// Returns 1 with the whole entry in memory, otherwise 0. The position and size come from pack_,
// but the bytes are read from the file named by pack_path_, so both must describe the same pack.
int SoundSource::ReadPackEntry(const char* name, MemoryFile* memory) {
  if (!name || !memory || !pack_ || !pack_path_) return 0;
  const char* path = pack_path_->Data();
  if (!path || !*path) return 0;
  PackEntry entry{0, 0, 0};
  if (pack_->GetEntryInfoByName(name, &entry) != kOk || entry.size == 0) return 0;
  memory->Allocate(entry.size);
  if (!memory->Data() || memory->Size() != entry.size) return 0;
  // A file of its own for each read, so its position is not shared with an open stream.
  SharedReadFile file;
  bool ok = file.Open(path) == kOk && file.Seek(entry.offset) == kOk &&
            file.Read(memory->Data(), entry.size) == kOk && !file.IsEof();
  if (!ok) {
    // A short entry is no entry: the pack does not hold what it claims.
    memory->Free();
    return 0;
  }
  return 1;
}

// Leaves the block as it is. LoadOgg calls it for wrapped input only, FeedChunk for each chunk;
// both do so before the decoder is told the bytes have arrived, and it works in place.
void SoundSource::TransformBlock(uint8_t*, uint32_t) {}

// Resets more than Release does, including the format, the stream flag and the last position. The
// attached pack and path are kept.
void SoundSource::ResetFields() {
  FreeData();
  vorbis_.Clear();
  stream_file_.reset();
  wave_image_.Free();
  voice_count_ = -1;
  length_ms_ = 0;
  last_position_ms_ = 0;
  kind_ = 0;
  format_ = plat::WaveFormat{};
  data_start_ = 0;
  is_stream_ = 0;
  pack_entry_ = PackEntry{0, 0, 0};
}

// Also safe on an object that never loaded. The format and the last position stay as they were.
void SoundSource::Release() {
  if (kind_ == 2) vorbis_.Clear();
  FreeData();
  stream_file_.reset();
  wave_image_.Free();
  // Empty again: a later load starts from nothing.
  kind_ = 0;
  length_ms_ = 0;
  // -1 marks "nothing loaded"; loops up to the count then do not run.
  voice_count_ = -1;
}

void SoundSource::SetPack(PackArchive* pack, String* path) {
  pack_ = pack;
  pack_path_ = path;
}

uint32_t SoundSource::GetDataSize() { return data_size_; }

// Returns a stream owned by this object, valid until the next SaveWav, Release or ResetFields.
// Null when there are no samples, as with a bare Ogg file, where only the size is known.
BinaryStream* SoundSource::SaveWav() {
  if (!data_ || data_size_ == 0) return nullptr;
  // Summed in 64 bits, so sizes near 4 GB are refused here and the 32-bit sum in the header below
  // cannot wrap.
  const uint64_t total = uint64_t{data_size_} + 46;
  if (total > 0xFFFFFFFFu) return nullptr;
  wave_image_.Free();
  wave_image_.Allocate(static_cast<uint32_t>(total));
  if (!wave_image_.Data()) return nullptr;
  wave_image_.Fill(0);
  wave_image_.Seek(0);
  wave_image_.WriteBytes("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36. With 88200 bytes of samples it is 88236.
  wave_image_.WriteUInt32(data_size_ + 36);
  wave_image_.WriteBytes("WAVE", 4);
  wave_image_.WriteBytes("fmt ", 4);
  wave_image_.WriteUInt32(16);
  wave_image_.WriteUInt16(format_.format_tag);
  wave_image_.WriteUInt16(format_.channels);
  wave_image_.WriteUInt32(format_.samples_per_sec);
  wave_image_.WriteUInt32(format_.avg_bytes_per_sec);
  wave_image_.WriteUInt16(format_.block_align);
  wave_image_.WriteUInt16(format_.bits_per_sample);
  wave_image_.WriteBytes("data", 4);
  wave_image_.WriteUInt32(data_size_);
  wave_image_.WriteBytes(data_.get(), data_size_);
  return &wave_image_;
}

// The pack is asked first, so an entry in it hides a loose file of the same name. If the entry
// cannot be read for any reason, the loose file is tried.
bool SoundSource::ReadWhole(const char* name, MemoryFile* memory) {
  if (!name) return false;
  if (ReadPackEntry(name, memory) == 1) return true;
  if (memory->LoadFromFile(name, 0) != kOk) return false;
  return memory->Size() > 0 && memory->Data();
}

// Everything is prepared in local variables and moved in at the end, so a failure leaves the
// earlier sound as it was.
int SoundSource::LoadWav(const char* name) {
  MemoryFile file;
  if (!ReadWhole(name, &file)) return 0;
  WavChunkInfo info;
  if (!ParseWav(file.Data(), file.Size(), &info)) return 0;
  std::unique_ptr<uint8_t[]> data;
  if (info.data_size > 0) {
    data.reset(new (std::nothrow) uint8_t[info.data_size]);
    if (!data) return 0;
    std::memcpy(data.get(), file.Data() + info.data_offset, info.data_size);
  }
  // A file without samples still succeeds, with data_ null and a size of 0.
  FreeData();
  data_ = std::move(data);
  data_size_ = info.data_size;
  format_ = info.format;
  kind_ = 1;
  return 1;
}

// Returns 1 on success, 0 when the file is unreadable or not recognised, and -1 when it was
// recognised but cannot be used. Two layouts are accepted: a bare Ogg stream, decoded only to
// learn its length, and one behind a "ZWQ" header, whose samples are kept.
int SoundSource::LoadOgg(const char* name) {
  MemoryFile file;
  if (!ReadWhole(name, &file)) return 0;
  const uint8_t* bytes = file.Data();
  const uint32_t size = file.Size();
  if (size < 4) return 0;
  bool wrapped = false;
  uint32_t pos = 0;
  uint32_t capacity = 0;
  std::unique_ptr<uint8_t[]> data;
  if (std::memcmp(bytes, "OggS", 4) == 0) {
    pos = 0;  // a bare stream: its length and format, no samples
  } else if (std::memcmp(bytes, "ZWQ", 3) == 0) {
    if (size < ZwqHeader::kSize) return -1;
    capacity = Le32(bytes + 4);
    // The size comes from the file, so it is limited before it is used for an allocation.
    if (capacity > ZwqHeader::kMaxDecodedSize) return -1;
    if (capacity > 0) {
      data.reset(new (std::nothrow) uint8_t[capacity]);
      if (!data) return -1;
    }
    wrapped = true;
    pos = ZwqHeader::kSize;
  } else {
    return 0;
  }

  vorbis_.Clear();
  // Hands the decoder the next piece of the file and returns false when none is left. The bytes
  // are copied first, so TransformBlock changes the decoder's buffer and not the file image.
  auto more = [&]() {
    if (pos >= size) return false;
    const uint32_t n = std::min(VorbisState::kChunk, size - pos);
    uint8_t* target = vorbis_.InputBuffer(n);
    if (!target) return false;
    std::memcpy(target, bytes + pos, n);
    if (wrapped) TransformBlock(target, n);
    vorbis_.InputWritten(n);
    pos += n;
    return true;
  };
  const int headers = vorbis_.ReadHeaders(more);
  const int channels = vorbis_.Channels();
  const long rate = vorbis_.Rate();
  // Besides bad headers, this refuses more than two channels and rates that a voice could not be
  // set to.
  if (headers != 1 || channels < 1 || channels > 2 || rate < plat::kFrequencyMin ||
      rate > plat::kFrequencyMax) {
    vorbis_.Clear();
    return headers == 0 ? 0 : -1;
  }

  uint64_t decoded = 0;
  int16_t block[VorbisState::kBlockValues];
  for (;;) {
    float** pcm = nullptr;
    int n;
    // Finished samples are drained before new packets are requested. n counts samples per channel,
    // so 1024 stereo samples make 4096 bytes at 16 bits.
    while ((n = vorbis_.PendingBlock(&pcm)) > 0) {
      const uint32_t bytes_out = static_cast<uint32_t>(n) * channels * 2;
      // With a capacity of 10000 and blocks of 4096 bytes, two blocks go straight in, the third
      // has room for 1808 bytes, and later ones are only counted. The separate block array keeps
      // that third conversion from writing past the end.
      if (wrapped && decoded < capacity) {
        const uint64_t room = capacity - decoded;
        if (room >= bytes_out) {
          // Converted straight into place when the block fits (the offset
          // is a whole number of frames, so 16-bit aligned).
          vorbis_.Convert(pcm, n, reinterpret_cast<int16_t*>(data.get() + decoded));
        } else {
          vorbis_.Convert(pcm, n, block);
          std::memcpy(data.get() + decoded, block, static_cast<size_t>(room));
        }
      }
      decoded += bytes_out;
      vorbis_.Consume(n);
    }
    // Each level is tried before the one below it: packets, then pages, then more of the file.
    // Reading further too early would pile up input the decoder has not used.
    if (vorbis_.NextPacket() == 1) {
      vorbis_.Synthesize();
      continue;
    }
    if (vorbis_.SawEndOfStream()) break;
    if (vorbis_.SubmitPage() == 1) continue;
    // A file that ends without an end mark is accepted with whatever was decoded.
    if (!more()) break;
  }
  vorbis_.Clear();

  // The old samples are dropped only now, when the new sound is complete.
  FreeData();
  format_ = plat::PcmFormat(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16);
  if (wrapped) {
    // The wrapper's size is the buffer: extra samples are dropped.
    data_ = std::move(data);
    data_size_ = static_cast<uint32_t>(std::min<uint64_t>(decoded, capacity));
    // Keeps data_ null whenever the size is 0, since CreateVoice takes a non-null data_ as a sign
    // that there are samples to copy.
    if (data_size_ == 0) data_.reset();
  } else {
    // Only the size is recorded here; data_ stays null.
    data_size_ = static_cast<uint32_t>(std::min<uint64_t>(decoded, 0xFFFFFFFFu));
  }
  kind_ = 2;
  return 1;
}

int SoundSource::GetFadeState() { return 0; }
void SoundSource::SetResume(const char*, int32_t, int32_t) {}
void SoundSource::Update() {}

void SoundSource::FreeData() {
  data_.reset();
  data_size_ = 0;
}

// 176400 bytes at 176400 bytes per second, which is 44100 Hz stereo in 16 bits, give 1000 ms. The
// result is cut off at the largest int32_t, as converting a bigger double would be undefined.
int32_t SoundSource::ComputeLengthMs() const {
  if (format_.avg_bytes_per_sec == 0) return 0;
  const double ms = static_cast<double>(data_size_) /
                    static_cast<double>(format_.avg_bytes_per_sec) * 1000.0;
  return ms >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(ms);
}

// ---------------------------------------------------------------------------
// SoundBuffer

SoundBuffer::SoundBuffer() { params_3d_.size = 64; }

SoundBuffer::~SoundBuffer() { SoundBuffer::Release(); }

// Voices are stopped before they are destroyed, and the 3D interfaces go before the voices they
// were obtained from.
void SoundBuffer::ReleaseVoices() {
  for (auto& v : voices_) {
    if (v) v->Stop();
  }
  voices_3d_.clear();
  voices_.clear();
  next_voice_ = 0;
}

// Makes empty slots only; CreateVoice fills them one at a time. voice_count_ must already be set.
void SoundBuffer::PrepareVoices() {
  ReleaseVoices();
  const size_t n = voice_count_ > 0 ? static_cast<size_t>(voice_count_) : 0;
  voices_.resize(n);
  // CreateVoice indexes voices_3d_ whenever use_3d_ is set, so Attach has to set that flag before
  // the slots are made.
  if (use_3d_) voices_3d_.resize(n);
}

// The voices go first, as they depend on the format and samples the base class then drops.
void SoundBuffer::Release() {
  ReleaseVoices();
  SoundSource::Release();
}

// Null both for a number out of range and for a slot CreateVoice has not filled yet. The other
// methods lean on this for their checks.
plat::SoundVoice* SoundBuffer::Voice(int32_t voice) const {
  if (voice < 0 || static_cast<size_t>(voice) >= voices_.size()) return nullptr;
  return voices_[static_cast<size_t>(voice)].get();
}

// Installs one effect, replacing any earlier ones, so effects do not add up. DirectSound refuses
// it on a playing buffer and on one made without effect control, which CreateVoice grants only to
// 3D sounds of 300 ms or more.
std::unique_ptr<plat::SoundEffect> SoundBuffer::SetEffect(int32_t voice,
                                                          plat::SoundEffectKind kind) {
  if (is_stream_) return nullptr;
  plat::SoundVoice* v = Voice(voice);
  if (!v) return nullptr;
  uint32_t result = 0;
  if (plat::SoundFailed(v->SetFX(1, &kind, &result))) return nullptr;
  std::unique_ptr<plat::SoundEffect> effect;
  if (plat::SoundFailed(v->GetEffect(0, &effect))) return nullptr;
  return effect;
}

// Null params keep the effect's own defaults and still count as success. The result is 1 once the
// effect is installed, whatever the parameter call says.
int SoundBuffer::SetStandardEffect(int32_t voice, plat::SoundEffectKind kind, const void* params) {
  auto effect = SetEffect(voice, kind);
  if (!effect) return 0;
  if (params) effect->SetAllParameters(params);
  return 1;
}

int SoundBuffer::SetEcho(int32_t voice, const void* params) {
  return SetStandardEffect(voice, plat::SoundEffectKind::kEcho, params);
}
int SoundBuffer::SetChorus(int32_t voice, const void* params) {
  return SetStandardEffect(voice, plat::SoundEffectKind::kChorus, params);
}
int SoundBuffer::SetCompressor(int32_t voice, const void* params) {
  return SetStandardEffect(voice, plat::SoundEffectKind::kCompressor, params);
}
int SoundBuffer::SetDistortion(int32_t voice, const void* params) {
  return SetStandardEffect(voice, plat::SoundEffectKind::kDistortion, params);
}
int SoundBuffer::SetFlanger(int32_t voice, const void* params) {
  return SetStandardEffect(voice, plat::SoundEffectKind::kFlanger, params);
}
int SoundBuffer::SetGargle(int32_t voice, const void* params) {
  return SetStandardEffect(voice, plat::SoundEffectKind::kGargle, params);
}
int SoundBuffer::SetParamEq(int32_t voice, const void* params) {
  return SetStandardEffect(voice, plat::SoundEffectKind::kParamEq, params);
}
// params take priority; preset is used only when they are null.
int SoundBuffer::SetReverb(int32_t voice, uint32_t preset, const void* params) {
  auto effect = SetEffect(voice, plat::SoundEffectKind::kI3dl2Reverb);
  if (!effect) return 0;
  if (params) {
    effect->SetAllParameters(params);
  } else {
    effect->SetPreset(preset);
    effect->SetQuality(3);
  }
  return 1;
}

void SoundBuffer::RemoveEffects(int32_t voice) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return;
  // DirectSound does not change effects on a playing buffer, so the voice is stopped first. It is
  // not started again.
  v->Stop();
  v->SetFX(0, nullptr, nullptr);
}

// Opens the file for reading piece by piece and leaves the samples on disk. A file without a
// "data" chunk is refused here, though LoadWav accepts one.
int SoundBuffer::OpenWavStream(const char* name) {
  if (!OpenStreamFile(name)) return 0;
  const uint32_t base = stream_base_;
  auto read = [&](uint32_t offset, void* target, uint32_t n) {
    // The parser counts from the start of the sound, the file from the start of the pack. With a
    // base of 1000, samples at offset 44 lie at 1044 in the file.
    const uint64_t at = uint64_t{base} + offset;
    if (at + n > stream_end_) return false;
    if (stream_file_->Seek(static_cast<uint32_t>(at)) != kOk) return false;
    return ReadStream(target, n) == n;
  };
  WavChunkInfo info;
  if (!ParseWavWith(read, stream_end_ - base, &info) || !info.has_data) {
    stream_file_.reset();
    return 0;
  }
  format_ = info.format;
  data_size_ = info.data_size;
  data_start_ = base + info.data_offset;
  // Parsing left the file just behind the chunk header; seeking sets the place where ReadStream
  // continues whatever the parser read last.
  if (stream_file_->Seek(data_start_) != kOk) {
    stream_file_.reset();
    return 0;
  }
  kind_ = 1;
  return 1;
}

// Accepts the same two layouts as LoadOgg. A bare stream leaves data_size_ at 0 because its
// decoded length is unknown without decoding; the wrapped one states it in its header.
int SoundBuffer::OpenOggStream(const char* name) {
  if (!OpenStreamFile(name)) return 0;
  uint8_t magic[ZwqHeader::kSize];
  bool ok = ReadStream(magic, 4) == 4;
  if (ok && std::memcmp(magic, "OggS", 4) == 0) {
    data_size_ = 0;
    ogg_data_start_ = stream_base_;
  } else if (ok && std::memcmp(magic, "ZWQ", 3) == 0 && ReadStream(magic + 4, 4) == 4) {
    data_size_ = Le32(magic + 4);
    ogg_data_start_ = stream_base_ + ZwqHeader::kSize;
  } else {
    ok = false;
  }
  // The order matters: the four or eight bytes read for the check must be undone by the seek
  // before the decoder gets its first chunk.
  ok = ok && stream_file_->Seek(ogg_data_start_) == kOk && ReadVorbisHeaders() == 1;
  const int channels = vorbis_.Channels();
  const long rate = vorbis_.Rate();
  if (!ok || channels < 1 || channels > 2 || rate < plat::kFrequencyMin ||
      rate > plat::kFrequencyMax) {
    vorbis_.Clear();
    stream_file_.reset();
    data_size_ = 0;
    return 0;
  }
  format_ = plat::PcmFormat(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16);
  // This is where feeding has got to. FeedChunk reads whole chunks, so it can lie beyond the end
  // of the headers, with the surplus already in the decoder.
  data_start_ = stream_file_->Position();
  kind_ = 2;
  return 1;
}

int SoundBuffer::ReadVorbisHeaders() {
  vorbis_.Clear();
  if (!stream_file_) return 0;
  if (vorbis_.ReadHeaders([this] { return FeedChunk(); }) != 1) {
    vorbis_.Clear();
    return 0;
  }
  return 1;
}

// Sets the range that ReadStream may read and places the file at its start. Any stream opened
// before is closed first. Once a pack entry is found, a failure is final: there is no second try
// with a loose file, unlike in ReadWhole.
bool SoundBuffer::OpenStreamFile(const char* name) {
  stream_file_ = std::make_unique<SharedReadFile>();
  if (!name) return false;
  const char* pack_path = pack_path_ ? pack_path_->Data() : nullptr;
  PackEntry entry{0, 0, 0};
  if (pack_ && pack_path && *pack_path && pack_->GetEntryInfoByName(name, &entry) == kOk &&
      entry.size > 0) {
    if (stream_file_->Open(pack_path) != kOk) return false;
    const uint32_t file_size = stream_file_->GetSize();
    if (entry.offset >= file_size) return false;
    stream_base_ = entry.offset;
    // The end is an absolute position, limited to the file. An entry at 900 with size 300 in a
    // file of 1000 bytes ends at 1000.
    stream_end_ = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{entry.offset} + entry.size, file_size));
    pack_entry_ = entry;
  } else {
    if (stream_file_->Open(name) != kOk) return false;
    stream_base_ = 0;
    stream_end_ = stream_file_->GetSize();
    pack_entry_ = PackEntry{0, 0, 0};
  }
  return stream_file_->Seek(stream_base_) == kOk;
}

// Returns the number of bytes really read, 0 at the end of the range. Near the end the request is
// shortened, so a read never runs into the next pack entry: at 950 with the end at 1000, asking
// for 4096 gives 50.
uint32_t SoundBuffer::ReadStream(void* buffer, uint32_t n) {
  if (!stream_file_ || !stream_file_->IsOpen() || n == 0) return 0;
  const uint32_t pos = stream_file_->Position();
  if (pos >= stream_end_) return 0;
  n = std::min(n, stream_end_ - pos);
  stream_file_->Read(buffer, n);
  // Measured by how far the position moved, so a short read still counts for the part that
  // arrived.
  const uint32_t got = stream_file_->Position() - pos;
  return std::min(got, n);
}

// False at the end of the range or when the decoder offers no buffer; ReadVorbisHeaders then gets
// no more input.
bool SoundBuffer::FeedChunk() {
  uint8_t* target = vorbis_.InputBuffer(VorbisState::kChunk);
  if (!target) return false;
  const uint32_t n = ReadStream(target, VorbisState::kChunk);
  if (n == 0) return false;
  TransformBlock(target, n);
  vorbis_.InputWritten(n);
  return true;
}

// Also stores the result, which is what GetLastPositionMs reports. A play position of 44100 bytes
// at 176400 bytes per second is 250 ms.
uint32_t SoundBuffer::GetPositionMs(int32_t voice) {
  plat::SoundVoice* v = Voice(voice);
  if (!v || format_.avg_bytes_per_sec == 0) return 0;
  uint32_t play = 0;
  v->GetCurrentPosition(&play, nullptr);
  // Multiplied in 64 bits: from about 4.3 million bytes on, the product no longer fits in 32.
  const uint64_t ms = uint64_t{play} * 1000 / format_.avg_bytes_per_sec;
  last_position_ms_ = static_cast<int32_t>(std::min<uint64_t>(ms, 0x7FFFFFFF));
  return static_cast<uint32_t>(last_position_ms_);
}

// Keeps the pointers without taking ownership, so the pack and the path must outlive this object.
void SoundBuffer::Attach(PackArchive* pack, String* path, int32_t use_3d, void* window) {
  SetPack(pack, path);
  use_3d_ = use_3d;
  window_ = window;
  params_3d_.size = 64;
}

int SoundBuffer::Load(const char* name, int32_t voice_count) {
  // The voice rotation needs at least one voice.
  if (voice_count > kMaxVoices || voice_count < 1) return 0;
  // WAVE is tried first. LoadOgg's -1 counts as failure just like 0. A failed load leaves the
  // voices as they were.
  if (LoadWav(name) != 1 && LoadOgg(name) != 1) return 0;
  voice_count_ = voice_count;
  // Comes after voice_count_, which sets the number of slots, and throws away voices made from the
  // earlier sound.
  PrepareVoices();
  length_ms_ = ComputeLengthMs();
  return 1;
}

int SoundBuffer::OpenStream(const char*) { return 0; }

void SoundBuffer::MakeBlank(uint16_t channels, uint32_t rate, uint16_t bits) {
  constexpr uint32_t kBlankBytes = 88200;
  format_ = plat::PcmFormat(channels, rate, bits);
  kind_ = 1;
  FreeData();
  // The trailing parentheses zero the memory. At 44100 Hz, mono, 16 bits, these bytes last 1000
  // ms.
  data_.reset(new (std::nothrow) uint8_t[kBlankBytes]());
  if (!data_) return;
  data_size_ = kBlankBytes;
  // Keeps a WAVE image of the blank sound in wave_image_.
  SaveWav();
  voice_count_ = 1;
  PrepareVoices();
  length_ms_ = ComputeLengthMs();
}

// Hands out voices in turn and returns the number, or -1. With three voices, calls give 0, 1, 2
// and then 0 again; the fourth rewinds and refills the first buffer, so an older handle to voice 0
// now names the new use.
int32_t SoundBuffer::CreateVoice(plat::SoundDevice* device) {
  if (voices_.empty() || !device) return -1;
  if (next_voice_ < 0 || static_cast<size_t>(next_voice_) >= voices_.size()) next_voice_ = 0;
  const int32_t index = next_voice_;
  plat::BufferDesc desc;
  // DirectSound does not allow pan and 3D control on one buffer, so 3D voices have no pan control
  // and flat ones no 3D.
  if (use_3d_) {
    desc.flags = plat::kBufGlobalFocus | plat::kBufCtrlVolume | plat::kBufCtrlFrequency |
                 plat::kBufCtrl3D;
    // A 3D sound of 299 ms gets no effect control and one of 300 ms does; length_ms_ must
    // therefore be known before the first voice is made.
    if (length_ms_ >= 300) desc.flags |= plat::kBufCtrlFx;
    desc.algorithm_3d = plat::Sound3DAlgorithm::kHrtfLight;
  } else {
    desc.flags = plat::kBufGlobalFocus | plat::kBufCtrlVolume | plat::kBufCtrlFrequency |
                 plat::kBufCtrlPan;
  }
  desc.bytes = data_size_;
  desc.format = &format_;
  auto& slot = voices_[static_cast<size_t>(index)];
  if (!slot) {
    if (plat::SoundFailed(device->CreateBuffer(desc, &slot)) || !slot) {
      slot.reset();
      return -1;
    }
    // Stereo sounds get no 3D interface, and Set3DPosition does nothing for them.
    if (use_3d_ && format_.channels != 2) {
      if (plat::SoundFailed(slot->Get3D(&voices_3d_[static_cast<size_t>(index)]))) {
        // Drops the voice too. A slot left filled would skip this step next time and never gain
        // its 3D interface.
        slot.reset();
        return -1;
      }
    }
  }
  plat::SoundVoice* v = slot.get();
  v->SetCurrentPosition(0);
  // A reused voice may still carry an old level. 0 is DirectSound's full volume; lower levels are
  // negative.
  v->SetVolume(0);
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  const plat::SoundResult locked = v->Lock(0, 0, &p1, &n1, &p2, &n2, plat::kLockEntireBuffer);
  if (plat::SoundFailed(locked)) {
    plat::ShowMessageBox(LockFailedText(), "", plat::kMbOk);
    if (const char* error = LockErrorName(locked)) plat::ShowMessageBox(error, "", plat::kMbOk);
    return -1;
  }
  if (data_) {
    // The lock starts at 0 and covers the whole buffer, so it is one piece and the second part
    // stays unused. The smaller of both sizes keeps the copy inside buffer and samples alike.
    const uint32_t n = std::min(n1, data_size_);
    std::memcpy(p1, data_.get(), n);
    v->Unlock(p1, n, p2, 0);
    // Only a filled voice moves the rotation on. After a failed lock, or without samples, the next
    // call takes the same slot.
    next_voice_ = static_cast<int16_t>((index + 1) % static_cast<int32_t>(voices_.size()));
  } else {
    v->Unlock(p1, 0, p2, 0);
  }
  if (use_3d_ && voices_3d_[static_cast<size_t>(index)]) {
    // Fetches the current settings so that Set3DPosition can change position and velocity and send
    // the others back unchanged.
    voices_3d_[static_cast<size_t>(index)]->GetAllParameters(&params_3d_);
  }
  return index;
}

plat::SoundResult SoundBuffer::SetFrequencyAlt(int32_t voice, int32_t hz) {
  return SetFrequency(voice, hz);
}

// A missing voice returns 0, which is also DirectSound's success code, so the result does not show
// whether the voice exists.
plat::SoundResult SoundBuffer::SetFrequency(int32_t voice, int32_t hz) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return 0;
  return v->SetFrequency(static_cast<uint32_t>(Clamp(hz, plat::kFrequencyMin, plat::kFrequencyMax)));
}

plat::SoundResult SoundBuffer::AddFrequency(int32_t voice, int32_t delta) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return 0;
  uint32_t hz = 0;
  v->GetFrequency(&hz);
  // Added in 64 bits, then limited, so a very large delta ends at the bound instead of wrapping.
  return SetFrequency(voice, Clamp(int64_t{hz} + delta, plat::kFrequencyMin, plat::kFrequencyMax));
}

plat::SoundResult SoundBuffer::SetPanAlt(int32_t voice, int32_t pan) { return SetPan(voice, pan); }

plat::SoundResult SoundBuffer::SetPan(int32_t voice, int32_t pan) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return 0;
  return v->SetPan(Clamp(pan, plat::kPanLeft, plat::kPanRight));
}

plat::SoundResult SoundBuffer::AddPan(int32_t voice, int32_t delta) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return 0;
  int32_t pan = 0;
  v->GetPan(&pan);
  return SetPan(voice, Clamp(int64_t{pan} + delta, plat::kPanLeft, plat::kPanRight));
}

plat::SoundResult SoundBuffer::PanLeft(int32_t voice) { return SetPan(voice, plat::kPanLeft); }
plat::SoundResult SoundBuffer::PanRight(int32_t voice) { return SetPan(voice, plat::kPanRight); }

plat::SoundResult SoundBuffer::SetVolumeAlt(int32_t voice, int32_t level) {
  return SetVolume(voice, level);
}

plat::SoundResult SoundBuffer::SetVolume(int32_t voice, int32_t level) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return 0;
  return v->SetVolume(Clamp(level, plat::kVolumeMin, plat::kVolumeMax));
}

plat::SoundResult SoundBuffer::AddVolume(int32_t voice, int32_t delta) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return 0;
  // A level of -500 with a delta of 800 would be 300 and is cut to the maximum, which is 0 in
  // DirectSound.
  return SetVolume(voice, Clamp(int64_t{GetVolume(voice)} + delta, plat::kVolumeMin,
                                plat::kVolumeMax));
}

int32_t SoundBuffer::GetVolume(int32_t voice) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return plat::kVolumeMin;
  int32_t level = plat::kVolumeMin;
  v->GetVolume(&level);
  return level;
}

// Does not rewind: playback goes on from the voice's current position, and CreateVoice is what
// sets it to 0. The position is stored before starting, for GetLastPositionMs.
void SoundBuffer::Play(int32_t voice) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return;
  GetPositionMs(voice);
  v->Play(0);
}

// The loop start is ignored here; the whole buffer repeats.
void SoundBuffer::PlayLoop(int32_t voice, uint32_t) {
  if (plat::SoundVoice* v = Voice(voice)) v->Play(plat::kPlayLooping);
}

void SoundBuffer::PlayLoopAt(int32_t voice, int32_t) { PlayLoop(voice, 0); }

// There is no gradual fade at this level: the voice stops at once and the seconds are ignored.
void SoundBuffer::FadeOut(int32_t voice, int32_t) { Stop(voice); }

void SoundBuffer::FadeIn(int32_t, int32_t) {}

void SoundBuffer::Stop(int32_t voice) {
  if (plat::SoundVoice* v = Voice(voice)) v->Stop();
}

void SoundBuffer::Seek(int32_t, int32_t) {}

// position and velocity must each point to three floats. The change is deferred, so it is heard
// only after SoundManager::Commit3D.
void SoundBuffer::Set3DPosition(int32_t voice, const float* position, const float* velocity) {
  if (!use_3d_ || !position || !velocity) return;
  if (voice < 0 || static_cast<size_t>(voice) >= voices_3d_.size()) return;
  plat::Sound3DVoice* v = voices_3d_[static_cast<size_t>(voice)].get();
  if (!v) return;
  // params_3d_ is shared by all voices of this sound, so both vectors are written every time;
  // otherwise one voice would inherit another's values.
  params_3d_.position = {position[0], position[1], position[2]};
  params_3d_.velocity = {velocity[0], velocity[1], velocity[2]};
  v->SetAllParameters(params_3d_, plat::k3DDeferred);
}

int SoundBuffer::IsPlaying(int32_t voice) {
  plat::SoundVoice* v = Voice(voice);
  if (!v) return 0;
  // Starts at 0, so the voice reads as not playing if the status call leaves it unset.
  uint32_t status = 0;
  v->GetStatus(&status);
  return (status & plat::kStatusPlaying) ? 1 : 0;
}

int32_t SoundBuffer::GetLengthMs() { return length_ms_; }
// The value from the latest GetPositionMs or Play, not the position now.
int32_t SoundBuffer::GetLastPositionMs() { return last_position_ms_; }
// The number of slots asked for, not of voices created so far; -1 when nothing is loaded.
int32_t SoundBuffer::GetVoiceCount() { return voice_count_; }
void SoundBuffer::StopBuffer(int32_t) {}
void SoundBuffer::ResumeLoop(int32_t, int32_t) {}
