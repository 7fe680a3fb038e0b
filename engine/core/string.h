// The engine's string: a heap buffer of Shift_JIS bytes with a length and a
// capacity. Every operation works on bytes; the cutting ones never leave half
// of a double-byte character behind. Allocation failures are not reported:
// the string is left without a buffer and later operations do nothing.
#pragma once
#include <cstdint>

class String {
 public:
  // Default block, NUL at the start, length 0.
  String();
  // Exactly n bytes (n = 0 gives the default block), NUL at the start.
  static String StringWithCapacity(int32_t n);
  // A copy of text. A null text leaves no buffer at all (Data() is null).
  // minimum != 0 sizes the buffer to max(minimum, strlen) + 1 bytes.
  static String StringFromText(const char* text, int32_t minimum = 0);

  virtual ~String();
  String(const String&) = delete;
  String& operator=(const String&) = delete;
  String(String&& other) noexcept;
  String& operator=(String&& other) noexcept;

  virtual int32_t Length() const;
  virtual int32_t Capacity() const;
  // May be null.
  virtual char* Data() const;

  // First index >= pos where the whole text occurs, else -1. An empty text
  // is never found.
  virtual int32_t FindString(const String& other, int32_t pos) const;
  virtual int32_t Find(const char* text, int32_t pos) const;
  // Byte-wise: a trail byte can match.
  virtual int32_t FindChar(char byte, int32_t pos) const;

  // lstrcmpiA-style compare of the buffer with the text.
  virtual int CompareNoCaseString(const String& other) const;
  virtual int CompareNoCase(const char* text) const;

  // Byte into 0..capacity-2, NUL at capacity-1; the length is left alone.
  virtual void Fill(char byte);
  // Cuts at pos (one byte earlier when pos would split a character).
  virtual void Truncate(int32_t pos);
  // Keeps the last n bytes (n - 1 when the first of them is a trail byte).
  virtual void KeepRight(int32_t n);
  // Keeps count bytes from start; a start at or past the end empties it.
  virtual void Mid(int32_t start, int32_t count);

  // Grows to the block/step size that holds n bytes.
  virtual void Reserve(int32_t n);
  // Exactly n bytes (never fewer than the text needs); failure leaves no
  // buffer, capacity 0 and length 0.
  virtual void Reallocate(int32_t n);
  // Process-wide sizing settings; values <= 0 are ignored.
  virtual void SetDefaultBlock(int32_t n);
  virtual void SetGrowthStep(int32_t n);

  // 1 when cutting before pos splits a double-byte character. Looks back two
  // bytes only.
  int IsSplitDoubleByte(int32_t pos) const;
  // The byte at pos, 0 outside 0..length-1.
  char CharAt(int32_t pos) const;

  String& Assign(const char* text);
  String& AssignString(const String& other);
  String& Append(const char* text);
  String& AppendString(const String& other);

 private:
  struct NoBuffer {};
  explicit String(NoBuffer) {}
  void AppendBytes(const char* text, int32_t n);

  char* buffer_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};
