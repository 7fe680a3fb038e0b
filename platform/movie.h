// Movie service (stands in for DirectShow): one graph per movie, which opens
// a file, decodes it and plays it in a video window of the game window.
//
// The video window is not a window of its own: its current frame is drawn
// into the picture on its way to the screen at every present (see
// CompositeMovies), above the game picture, which stays untouched. The sound
// goes through a streaming buffer of the sound device. Everything here runs
// on the main thread; each graph decodes ahead on a worker thread of its own.
//
// Results are the HRESULT values the callers know (0 success, negative
// failure).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/display.h"

namespace plat {

using MovieResult = int32_t;

constexpr MovieResult kMovieOk = 0;
constexpr MovieResult kMovieENotImpl = static_cast<int32_t>(0x80004001);
constexpr MovieResult kMovieENoInterface = static_cast<int32_t>(0x80004002);  // no video stream
constexpr MovieResult kMovieEPointer = static_cast<int32_t>(0x80004003);
constexpr MovieResult kMovieEAbort = static_cast<int32_t>(0x80004004);  // no event pending
constexpr MovieResult kMovieEFail = static_cast<int32_t>(0x80004005);
constexpr MovieResult kMovieEUnexpected = static_cast<int32_t>(0x8000FFFF);  // no file rendered
constexpr MovieResult kMovieEInvalidArg = static_cast<int32_t>(0x80070057);
constexpr MovieResult kMovieEOutOfMemory = static_cast<int32_t>(0x8007000E);
// Win32 errors in HRESULT form.
constexpr MovieResult kMovieErrFileNotFound = static_cast<int32_t>(0x80070002);
constexpr MovieResult kMovieErrBadFormat = static_cast<int32_t>(0x8007000B);  // nothing playable
constexpr MovieResult kMovieErrNameTooLong = static_cast<int32_t>(0x8007007A);
constexpr MovieResult kMovieErrNameNotConverted = static_cast<int32_t>(0x80070459);

inline bool MovieFailed(MovieResult r) { return r < 0; }

// Event codes.
constexpr int32_t kMovieEventComplete = 1;  // every stream has played to its end

// Video window styles (only stored).
constexpr uint32_t kMovieStyleChild = 0x40000000;
constexpr uint32_t kMovieStyleClipSiblings = 0x04000000;

// A graph: the file it rendered, its running state and clock, its event
// queue, its video window and its sound. Deleting it stops everything.
class MovieGraph {
 public:
  virtual ~MovieGraph() = default;

  // Opens a file (a Shift_JIS path, resolved like every game file) and builds
  // its decoders. A graph that already holds a file drops it first.
  // kMovieErrFileNotFound, kMovieErrBadFormat when no stream can be decoded.
  virtual MovieResult RenderFile(const char* sjis_path) = 0;

  // Control. Pause and Run show the video window (as DirectShow's AutoShow
  // does); Stop keeps the position. kMovieEUnexpected without a file.
  virtual MovieResult Run() = 0;
  virtual MovieResult Pause() = 0;
  virtual MovieResult Stop() = 0;

  // Brings the graph up to the clock (picks the frame now due, feeds the
  // sound, presents its rectangle when the frame changed), then takes the
  // oldest pending event: kMovieOk with *code set, kMovieEAbort when none.
  virtual MovieResult GetEvent(int32_t* code) = 0;

  // Video window. Without a file or without a video stream every call gives
  // kMovieENoInterface.
  virtual MovieResult SetOwner(Window* owner) = 0;
  virtual MovieResult SetWindowStyle(uint32_t style) = 0;
  virtual MovieResult SetBackgroundPalette(bool on) = 0;
  virtual MovieResult HideCursor(bool hide) = 0;
  // Width and height at or below 0 show nothing.
  virtual MovieResult SetWindowPosition(int left, int top, int width, int height) = 0;
  virtual MovieResult SetMessageDrain(Window* drain) = 0;
  // Full-screen mode covers the whole window picture.
  virtual MovieResult SetFullScreenMode(bool on) = 0;
  // Puts the video window above every other one.
  virtual MovieResult SetWindowForeground(bool focus) = 0;
  virtual MovieResult SetVisible(bool visible) = 0;

  // Sound: hundredths of a decibel, -10000..0.
  virtual MovieResult SetVolume(int32_t level) = 0;

  // Seeking: 1.0 is normal speed; 0, negative or not finite is refused.
  virtual MovieResult SetRate(double rate) = 0;
  // Back to the start (the stop position stays).
  virtual MovieResult Rewind() = 0;
};

// Makes graphs and stands for the per-thread set-up (COM's) of the service.
class MovieBackend {
 public:
  virtual ~MovieBackend() = default;
  virtual MovieResult Begin() = 0;
  virtual void End() = 0;
  virtual MovieResult CreateGraph(std::unique_ptr<MovieGraph>* out) = 0;
};

// The calls the movie player makes, through the backend in force.
MovieResult BeginMovies();
void EndMovies();
MovieResult CreateMovieGraph(std::unique_ptr<MovieGraph>* out);
// Installs a backend (not owned); nullptr restores FFmpeg.
void SetMovieBackend(MovieBackend* backend);

// ---- For backends ------------------------------------------------------------

// A graph's video window as the service draws it at every present.
class MovieVideoWindow {
 public:
  virtual ~MovieVideoWindow() = default;
  // True while it is visible, has an owner and an area that is not empty.
  virtual bool Shown() const = 0;
  // Brings the graph up to the clock, then draws the window into picture
  // (width x height words), within clip.
  virtual void Composite(uint32_t* picture, int width, int height, const PixelRect& clip) = 0;
  virtual bool HidesCursorAt(int x, int y) const = 0;
  // Stops the decoding and closes the file and the sound.
  virtual void Close() = 0;
};

// Main thread. A window registered or raised later is drawn above the
// others. While any is registered the service draws them at every present
// and lets them hide the cursor.
void RegisterMovieWindow(MovieVideoWindow* window);
void UnregisterMovieWindow(MovieVideoWindow* window);
void RaiseMovieWindow(MovieVideoWindow* window);

// The FFmpeg backend. With wait_for_decoder every graph waits for its worker
// to have decoded what the clock asks for, so a picture depends only on the
// clock (tests); without it a graph shows what is ready (the program).
MovieBackend& FfmpegMovieBackend();
MovieResult CreateFfmpegGraph(std::unique_ptr<MovieGraph>* out, bool wait_for_decoder);

// ---- Service-wide ------------------------------------------------------------

// The present overlay: draws, in window order, every visible video window
// into picture (a copy of the window picture about to be shown), within r.
// Brings those graphs up to the clock first. Main thread. While graphs
// exist the service has the display run it at every present.
void CompositeMovies(uint32_t* picture, int width, int height, const PixelRect& r);
// True while some video window is visible (a present may skip the overlay
// otherwise).
bool MoviesVisible();
// True when (x, y) of the client area lies in a visible video window that
// hides the cursor.
bool MovieHidesCursorAt(int x, int y);

// Closes every registered window's graph (its worker, its file and its
// sound), leaving the graphs empty. Call before SDL_Quit.
void ShutdownMovies();

}  // namespace plat
