/*
 * Owns a byte text in one malloc block, with a tracked length and a closing NUL. Assign and the
 * append methods grow through Reserve, which rounds the size up and passes it to Reallocate, the
 * one place where an existing block is replaced. Truncate, KeepRight and Mid shorten the text in
 * place and shift a cut that would fall between the two bytes of a double-byte character. Growth
 * reports no error: callers check the buffer and capacity afterwards and skip the copy when the
 * text does not fit. Lengths and positions are in bytes, not characters.
 */
#include "engine/core/string.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/sjis.h"

namespace {

// Both sizes are shared by every String and read at allocation time, so changing them leaves
// existing buffers as they are.
int32_t g_default_block = 16;
int32_t g_growth_step = 16;

int32_t TextLength(const char* text) {
  // Capped so that the length fits the int32_t fields; callers refuse values too close to the cap.
  size_t n = std::strlen(text);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

}  // namespace

String::String() {
  capacity_ = g_default_block;
  buffer_ = static_cast<char*>(std::malloc(static_cast<size_t>(capacity_)));
  if (buffer_) buffer_[0] = 0;
}

String String::StringWithCapacity(int32_t n) {
  String s{NoBuffer{}};
  if (n != 0) {
    s.Reallocate(n);
  } else {
    // Zero asks for the default size rather than for no buffer: Reserve(0) gives 16 bytes with the
    // initial settings.
    s.Reserve(0);
  }
  if (s.buffer_) s.buffer_[0] = 0;
  return s;
}

String String::StringFromText(const char* text, int32_t minimum) {
  String s{NoBuffer{}};
  if (!text) return s;
  int32_t n = TextLength(text);
  // Leaves room for the + 1 of the terminator without overflowing.
  if (n >= INT32_MAX - 1) return s;
  if (minimum != 0) {
    // A non-zero minimum sizes the block exactly, zero rounds it up. A 3-byte text with minimum 10
    // gets 11 bytes; with minimum 0 it gets 32 under the initial settings.
    s.Reallocate((minimum > n ? minimum : n) + 1);
  } else {
    s.Reserve(n + 1);
  }
  if (s.buffer_ && n < s.capacity_) {
    std::memcpy(s.buffer_, text, static_cast<size_t>(n) + 1);
    s.length_ = n;
  }
  return s;
}

String::~String() { std::free(buffer_); }

String::String(String&& other) noexcept
    : buffer_(std::exchange(other.buffer_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    std::free(buffer_);
    buffer_ = std::exchange(other.buffer_, nullptr);
    length_ = std::exchange(other.length_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

int32_t String::Length() const { return length_; }
int32_t String::Capacity() const { return capacity_; }
char* String::Data() const { return buffer_; }

char String::CharAt(int32_t pos) const {
  if (!buffer_ || pos < 0 || pos >= length_) return 0;
  return buffer_[pos];
}

String& String::Assign(const char* text) {
  if (!text) return *this;
  int32_t n = TextLength(text);
  // The text may lie inside our own buffer; growing would free it.
  const bool own = buffer_ && text >= buffer_ && text < buffer_ + capacity_;
  if (n >= capacity_ && !own) Reserve(n + 1);
  // Fails when growing did not succeed. The move below tolerates overlap, which happens when a
  // tail of this string is assigned to itself.
  if (buffer_ && n < capacity_) {
    std::memmove(buffer_, text, static_cast<size_t>(n));
    buffer_[n] = 0;
    length_ = n;
  }
  return *this;
}

String& String::AssignString(const String& other) {
  if (!other.buffer_) return *this;
  if (&other == this) return *this;
  int32_t n = other.length_;
  if (n >= capacity_) Reserve(n + 1);
  if (buffer_ && n < capacity_) {
    std::memcpy(buffer_, other.buffer_, static_cast<size_t>(n));
    buffer_[n] = 0;
    length_ = n;
  }
  return *this;
}

void String::AppendBytes(const char* text, int32_t added) {
  // Keeps both n and the n + 1 passed to Reserve within 32 bits; an append that would be too long
  // is dropped whole.
  if (added > INT32_MAX - 1 - length_) return;
  int32_t n = length_ + added;
  char* copy = nullptr;
  // Equality also grows, because the NUL needs a byte of its own. Length 10 plus 6 in a capacity
  // of 16 asks for 17 and gets 32 under the initial settings.
  if (n >= capacity_) {
    // Appending a piece of ourselves: keep the source alive across the move.
    if (buffer_ && text >= buffer_ && text < buffer_ + capacity_) {
      copy = static_cast<char*>(std::malloc(static_cast<size_t>(added) + 1));
      if (!copy) return;
      std::memcpy(copy, text, static_cast<size_t>(added));
      text = copy;
    }
    Reserve(n + 1);
  }
  if (buffer_ && n < capacity_) {
    std::memmove(buffer_ + length_, text, static_cast<size_t>(added));
    buffer_[n] = 0;
    length_ = n;
  }
  std::free(copy);
}

String& String::Append(const char* text) {
  if (!text) return *this;
  AppendBytes(text, TextLength(text));
  return *this;
}

String& String::AppendString(const String& other) {
  if (!other.buffer_) return *this;
  AppendBytes(other.buffer_, other.length_);
  return *this;
}

int32_t String::FindChar(char byte, int32_t pos) const {
  if (!buffer_ || pos < 0 || pos >= capacity_) return -1;
  for (int32_t i = pos; i < length_; ++i) {
    if (buffer_[i] == byte) return i;
  }
  return -1;
}

int32_t String::Find(const char* text, int32_t pos) const {
  if (!buffer_ || !text || pos < 0 || pos >= capacity_ || pos >= length_) return -1;
  int32_t n = TextLength(text);
  if (n == 0 || n > length_) return -1;
  // The last start that still leaves n bytes: in a text of 5, a 3-byte pattern is tried up to
  // position 2.
  for (int32_t i = pos; i <= length_ - n; ++i) {
    if (std::memcmp(buffer_ + i, text, static_cast<size_t>(n)) == 0) return i;
  }
  return -1;
}

int32_t String::FindString(const String& other, int32_t pos) const {
  if (!other.buffer_) return -1;
  return Find(other.buffer_, pos);
}

int String::CompareNoCase(const char* text) const { return plat::CompareNoCase(buffer_, text); }

int String::CompareNoCaseString(const String& other) const {
  return plat::CompareNoCase(buffer_, other.buffer_);
}

int String::IsSplitDoubleByte(int32_t pos) const {
  if (!buffer_ || pos <= 0 || pos >= capacity_) return 0;
  if (!plat::IsLeadByte(buffer_[pos - 1])) return 0;
  if (pos == 1) return 1;
  // A lead byte just before pos means a split, unless the byte before that is a lead value too;
  // the two are then taken as one complete character that ends at pos.
  return plat::IsLeadByte(buffer_[pos - 2]) ? 0 : 1;
}

void String::Fill(char byte) {
  if (!buffer_ || capacity_ <= 0) return;
  // Overwrites the whole capacity but leaves length_ alone. With capacity 16 and length 3 there
  // are now 15 fill bytes before the NUL, while Length() still says 3.
  std::memset(buffer_, static_cast<unsigned char>(byte), static_cast<size_t>(capacity_ - 1));
  buffer_[capacity_ - 1] = 0;
}

void String::Truncate(int32_t pos) {
  if (!buffer_ || pos < 0 || pos >= length_) return;
  // Drops the orphaned lead byte as well, so the result can be one byte shorter than asked:
  // cutting at 3 inside a character that starts at 2 leaves 2 bytes.
  if (IsSplitDoubleByte(pos)) --pos;
  buffer_[pos] = 0;
  length_ = pos;
}

void String::KeepRight(int32_t n) {
  if (!buffer_ || n < 0 || n >= length_) return;
  int32_t start = length_ - n;
  // The cut moves right here, dropping the orphaned second byte. Length 6 with n = 3 starts at 3;
  // if that splits a character, it starts at 4 and keeps 2 bytes.
  if (IsSplitDoubleByte(start)) {
    ++start;
    --n;
  }
  std::memmove(buffer_, buffer_ + start, static_cast<size_t>(n));
  buffer_[n] = 0;
  length_ = n;
}

void String::Mid(int32_t start, int32_t count) {
  if (!buffer_ || count <= 0) return;
  if (start < 0) {
    // In 64 bits: start + count must not overflow.
    int64_t c = int64_t{count} + start;
    // The part of the range before the text is taken off count: start -2 with count 5 becomes
    // start 0 with count 3. A range that lies wholly before the text leaves the string unchanged.
    if (c <= 0) return;
    count = static_cast<int32_t>(c);
    start = 0;
  }
  if (start >= length_) {
    buffer_[0] = 0;
    length_ = 0;
    return;
  }
  if (int64_t{start} + count < length_) {
    Truncate(start + count);
    KeepRight(count);
  } else {
    KeepRight(length_ - start);
  }
}

void String::Reserve(int32_t n) {
  const int64_t b = g_default_block;
  const int64_t s = g_growth_step;
  // The result is always larger than n. With block and step at 16, n = 16 gives 16 + 16 * (0 + 1)
  // = 32 and n = 32 gives 48. The 64-bit arithmetic keeps sizes near the 32-bit limit from
  // wrapping.
  int64_t size = b + s * ((int64_t{n} - b) / s + 1);
  // A size past 32 bits can never be held; treat it as a failed allocation.
  Reallocate(size > INT32_MAX ? -1 : static_cast<int32_t>(size));
}

void String::Reallocate(int32_t n) {
  // Never shrinks below the text and its NUL. This also catches the -1 from Reserve: an existing
  // text is kept in a tight block, and the caller's capacity check then rejects the growth.
  if (buffer_ && length_ >= n) n = length_ + 1;
  if (n == capacity_) return;
  char* fresh = n > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(n))) : nullptr;
  if (fresh) {
    if (buffer_) {
      // Copy by length: after Fill the bytes past the length are not text.
      std::memcpy(fresh, buffer_, static_cast<size_t>(length_));
      fresh[length_] = 0;
    } else {
      fresh[0] = 0;
      length_ = 0;
    }
  }
  // The old block goes even when the allocation failed, which leaves an empty string without a
  // buffer.
  std::free(buffer_);
  buffer_ = fresh;
  if (fresh) {
    capacity_ = n;
  } else {
    capacity_ = 0;
    length_ = 0;
  }
}

void String::SetDefaultBlock(int32_t n) {
  if (n > 0) g_default_block = n;
}

void String::SetGrowthStep(int32_t n) {
  // Zero has to be refused because Reserve divides by the step.
  if (n > 0) g_growth_step = n;
}
