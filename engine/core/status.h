// Engine status codes: 0 for success, a small code otherwise. Engine
// operations return these as plain ints.
#pragma once

using EngineStatus = int;

enum : int {
  kOk = 0,
  kErrSeek = 1,             // moving a file pointer failed; entry too large (by name); registry full
  kErrArgument = 2,         // zero or out-of-range count, size or argument
  kErrNull = 3,             // required pointer argument is null
  kErrMemory = 4,           // out of memory; pixel type outside 1..6; null surface to a registry
  kErrNothing = 5,          // nothing to work on (no text, no delimiters, no directory)
  kErrTooLargeByKey = 6,    // pack entry does not fit the caller's buffer (by key)
  kErrNotAtCode = 7,        // layout position not at an "@" code; abstract canvas
  kErrRecordSize = 8,       // a record's size field is wrong
  kErrNoDirectory = 9,      // no pack directory loaded; no text to type
  kErrNotBlob = 10,         // not a scrambled blob
  kErrOutputSmall = 11,     // output buffer too small (scrambler)
  kErrNotOpen = 12,         // the file is not open
  kErrOpen = 13,            // cannot open or create; no path; pack entry not found
  kErrIo = 14,              // read or write failed (short transfers included)
  kErrNoBuffer = 15,        // the memory file has no buffer
  kErrClamped = 16,         // memory position clamped; tokenizer at the end of its text
  kErrState = 17,           // pack operation outside its state
  kErrAllWritten = 18,      // every pack entry has been written
  kErrNoSurface = 19,       // text layout without surface; primary canvas failed
  kErrNotDeviceSurface = 20,
  kErrWindowDc = 21,
  kErrNoDc = 23,
  kErrDibSection = 24,
  kErrNoStorage = 25,
  kErrNoPixels = 26,
  kErrPixelType = 27,
  kErrNoRows = 28,
  kErrClipNegative = 29,
  kErrNotBmp = 30,
  kErrBmpDepth = 31,
  kErrPng = 32,
};
