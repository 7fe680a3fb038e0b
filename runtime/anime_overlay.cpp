/*
 * Plays the animations laid over the game screen: the message cursor and the picture parts
 * described by AnimeBlock records. A Start method for such a part looks up its record by name,
 * Place copies the geometry into a slot, and a deadline or window timer is set. DrawCursor and
 * DrawFullAnime compare the clock with their deadlines, step the frame and copy it to the screen
 * surface. The table has to be bound before Init, and Init needs the display device to load
 * anything.
 */
#include "runtime/anime_overlay.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "runtime/game_app.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"

namespace {

constexpr int kScreenHeight = 768;
// The one picture whose blink timer is armed at once.
constexpr const char* kQuickBlinkPicture = "s014";
constexpr uint32_t kMaxTimerMs = 0x7FFFFFFF;

// Block values come from a file: sums that leave int stay at its ends.
int Clamped(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The random part of a pause: the next number mod the range, divided as
// unsigned; none for a range of 0.
uint32_t RandomPause(int32_t range) {
  // A range of 500 and a random number of 1234 give 234. The test for 0 prevents a division by
  // zero.
  if (range == 0) return 0;
  return static_cast<uint32_t>(plat::Rand()) % static_cast<uint32_t>(range);
}

bool ValidLayer(int layer) { return layer >= 0 && layer < AnimeOverlay::kLayers; }

}  // namespace

AnimeOverlay::AnimeOverlay(GameApp& app, const MessageWindow& window)
    : app_(app), window_(window) {}

AnimeOverlay::~AnimeOverlay() { Release(); }

// Returns 1 even without a device, when nothing is loaded, and 0 only when the caption gives no
// default state. Surfaces already present are kept, so a second call fills in only what is
// missing.
int AnimeOverlay::Init() {
  mepachi_time_ = table_ ? table_->MepachiTimeValues() : nullptr;
  DisplayDevice* device = app_.Device();
  if (!device) return 1;
  // A picture that is missing stays null: nothing is drawn from it.
  auto load = [&](Surface*& picture, const char* name) {
    if (picture) return;
    picture = device->CreateSurface(kSurfaceMemory);
    if (picture && !app_.LoadImage(picture, name)) {
      device->DestroySurface(picture);
      picture = nullptr;
    }
  };
  load(cursor_.picture, "anime_cursor");
  if (!cursor_.background) {
    cursor_.background = device->CreateCanvas(kSurfaceMemory);
    if (cursor_.background) {
      if (cursor_.background->Create(kCursorWidth, kCursorSavedHeight) != kOk) {
        device->DestroySurface(cursor_.background);
        cursor_.background = nullptr;
      } else {
        cursor_.background->FillRect(0, nullptr);
      }
    }
  }
  load(volume_picture_, "p_volume");
  if (!caption_.GetSurface()) (void)caption_.Attach(device, kCaptionWidth, kCaptionHeight);
  if (caption_.GetDefaultState(&caption_state_) != kOk) return 0;
  caption_state_.font.font.height = 20;
  caption_state_.font.font.width = 8;
  caption_state_.font.text_colour = 0xFFFFFF;
  caption_state_.font.shadow_colour = 0;
  caption_state_.font.shadow = 1;
  caption_state_.font.thicken = 1;
  (void)caption_.SetState(&caption_state_);
  return 1;
}

void AnimeOverlay::Release() {
  DisplayDevice* device = app_.Device();
  // Without the device the surfaces went with it.
  if (device) {
    if (cursor_.picture) device->DestroySurface(cursor_.picture);
    if (cursor_.background) device->DestroySurface(cursor_.background);
    if (volume_picture_) device->DestroySurface(volume_picture_);
    caption_.Release();
  } else {
    caption_.Abandon();
  }
  // The pointers are cleared in both cases, so the destructor can run this again after an explicit
  // call.
  cursor_.picture = nullptr;
  cursor_.background = nullptr;
  volume_picture_ = nullptr;
  cursor_.active = 0;
}

void AnimeOverlay::SetMepachiTime(int32_t base, int32_t range, int32_t third) {
  if (!mepachi_time_) return;
  mepachi_time_[0] = base;
  mepachi_time_[1] = range;
  mepachi_time_[2] = third;
}

Canvas* AnimeOverlay::Target(Canvas* surface) const {
  return surface ? surface : app_.ScreenSurface();
}

void AnimeOverlay::SetCursorPos(int x, int y) {
  cursor_.x = x;
  // The cursor sits one pixel below the given y: 700 becomes 701. The position has to be set
  // before StartCursor, because the background is saved from there.
  cursor_.y = y + 1;
}

void AnimeOverlay::StartCursor(Canvas* surface) {
  cursor_.next_frame_time = plat::TimeMs() + kCursorFrameMs;
  cursor_.frame = 0;
  cursor_.active = 1;
  Canvas* from = Target(surface);
  if (from && cursor_.background) {
    const Rect r{cursor_.x, cursor_.y, cursor_.x + kCursorWidth, cursor_.y + kCursorSavedHeight};
    (void)cursor_.background->Blt(0, 0, from, &r);
  }
}

void AnimeOverlay::StartCursorOnScreen() { StartCursor(nullptr); }

void AnimeOverlay::DrawCursor() {
  if (!window_.Visible() || !cursor_.active || !cursor_.picture) return;
  Canvas* screen = app_.ScreenSurface();
  if (!screen) return;
  const uint32_t now = plat::TimeMs();
  if (plat::DeadlinePassed(cursor_.next_frame_time, now)) {
    cursor_.frame = (cursor_.frame + 1) % kCursorFrames;
    // After a stall the cursor moves on once and keeps a 100 ms beat from now.
    if (plat::TimeUntil(cursor_.next_frame_time + kCursorFrameMs, now) < 0) {
      cursor_.next_frame_time = now + kCursorFrameMs;
    } else {
      // With 100 ms frames, a deadline of 1000 seen at 1030 moves to 1100, so small delays do not
      // add up; seen at 1250 it becomes 1350.
      cursor_.next_frame_time += kCursorFrameMs;
    }
  }
  const Rect saved{0, 0, kCursorWidth, kCursorHeight};
  // The saved background goes down first, or the previous frame would show around the masked one.
  if (cursor_.background) (void)screen->Blt(cursor_.x, cursor_.y, cursor_.background, &saved);
  const int fx = kCursorWidth * cursor_.frame;
  const Rect frame{fx, 0, fx + kCursorWidth, kCursorHeight};
  (void)screen->BltMasked(cursor_.x, cursor_.y, cursor_.picture, &frame, cursor_.picture,
                          fx + kCursorMaskX, 0);
}

// Leaves the last drawn frame on the screen; HideCursor also puts the background back.
void AnimeOverlay::StopCursor() { cursor_.active = 0; }

void AnimeOverlay::HideCursor(Canvas* surface) {
  Canvas* to = Target(surface);
  const Rect saved{0, 0, kCursorWidth, kCursorHeight};
  if (to && cursor_.background) (void)to->Blt(cursor_.x, cursor_.y, cursor_.background, &saved);
  cursor_.active = 0;
}

// ---- Character animations --------------------------------------------------

void AnimeOverlay::Place(Placed& p, const AnimeBlock& b, Surface* picture, int x) {
  p.picture = picture;
  p.x = b.value1;
  p.y = b.value2;
  p.width = b.value3;
  p.height = b.value4;
  p.screen_x = Clamped(int64_t(b.value5) + x);
  // With value6 at 100 and value2 at 300 the result is 100 + 768 - 300 = 568. The sum is made in
  // 64 bits and then clamped, so extreme file values cannot overflow.
  p.screen_y = Clamped(int64_t(b.value6) + kScreenHeight - b.value2);
  p.frame = 0;
}

void AnimeOverlay::DrawFrame(const Placed& p, int f, Canvas* screen) const {
  if (!screen || !p.picture) return;
  // Frames are stacked downwards: with p.y 100 and a height of 50, frame 2 covers rows 200 to 249,
  // and its mask moves down by the same 100.
  const int64_t top = int64_t(p.y) + int64_t(f) * p.height;
  const Rect source{p.x, Clamped(top), Clamped(int64_t(p.x) + p.width),
                    Clamped(top + p.height)};
  if (p.mask_x == 0 && p.mask_y == 0) {
    (void)screen->Blt(p.screen_x, p.screen_y, p.picture, &source);
  } else {
    const int mask_y = Clamped(int64_t(p.mask_y) + int64_t(f) * p.height);
    (void)screen->BltMaskedCrossfade(p.screen_x, p.screen_y, p.picture, &source, p.picture,
                                     p.mask_x, mask_y);
  }
}

void AnimeOverlay::StartKuti(int layer, const char* name, Surface* picture, int x) {
  if (!ValidLayer(layer) || !name || !*name) return;
  Kuti& k = kuti_[layer];
  const AnimeBlock* b = table_ ? table_->FindKuti(name) : nullptr;
  // An unknown name stops this layer's mouth, while a null or empty name has already returned and
  // left it as it was.
  if (!b) {
    k.active = 0;
    return;
  }
  Place(k, *b, picture, x);
  // The mask sits half a picture width to the right of the placement offset: a width of 1000 and a
  // value5 of 20 give 520.
  k.mask_x = Clamped(int64_t(b->value5) + (picture ? picture->Width() / 2 : 0));
  k.mask_y = b->value6;
  k.next_frame_time = plat::TimeMs() + kKutiFrameMs;
  k.active = 1;
}

void AnimeOverlay::StartSpeakerKuti(int index, const char* name, Surface* picture, int x,
                                    const char* speaker) {
  if (!ValidLayer(index) || !name || !*name) return;
  Kuti& k = kuti_[index];
  // The speaker names the mouth group, the picture its member.
  const AnimeBlock* b =
      table_ && speaker ? table_->FindKutiInGroup(speaker, name) : nullptr;
  if (!b) {
    k.active = 0;
    return;
  }
  Place(k, *b, picture, x);
  k.mask_x = 0;
  k.mask_y = 0;
  // Has to follow Place: here value6 is the screen position itself, without the adjustment Place
  // makes.
  k.screen_y = b->value6;
  k.next_frame_time = plat::TimeMs() + kKutiFrameMs;
  k.active = 1;
}

// Frame 0 is drawn last, so a mouth stopped part way does not stay on the screen like that. With
// the switch off, the active flags stay as they are.
void AnimeOverlay::StopKuti() {
  const SystemBlock* settings = app_.SystemRecord();
  if (!settings || settings->kutiSwitch == 0) return;
  Canvas* screen = app_.ScreenSurface();
  for (Kuti& k : kuti_) {
    if (k.active) DrawFrame(k, 0, screen);
    k.active = 0;
  }
}

// The entry is both the slot and the index within the named group. If the lookup fails, the slot
// keeps what it was playing.
void AnimeOverlay::StartFullAnime(int entry, const char* name, Surface* picture, int x) {
  if (entry < 0 || entry >= kFullEntries || !name || !*name || !table_) return;
  const AnimeBlock* b = table_->FindFullAnime(entry, name);
  // Without frames there is nothing to cycle through.
  if (!b || b->value10 < 1) return;
  Full& f = full_[entry];
  Place(f, *b, picture, x);
  f.mask_x = b->alpha1;
  f.mask_y = b->alpha2;
  // At least 1 after the test above, which keeps the modulo in DrawFullAnime from dividing by
  // zero.
  f.frame_count = b->value10;
  f.interval = b->value7;
  f.pause = b->value8;
  f.pause_range = b->value9;
  const uint32_t now = plat::TimeMs();
  f.next_frame_time = now + static_cast<uint32_t>(f.interval);
  // The first run also waits a random time, and DrawFullAnime draws nothing for this slot until it
  // has passed.
  f.pause_end = now + RandomPause(f.pause_range);
  f.active = 1;
}

void AnimeOverlay::ClearFullAnime() {
  for (Full& f : full_) f.active = 0;
}

void AnimeOverlay::DrawFullAnime() {
  const GameState* live = app_.LiveRecord();
  const SystemBlock* settings = app_.SystemRecord();
  if (!live || !settings || live->fullAnimeEnabled == 0 || settings->fullAnimeSwitch == 0) return;
  Canvas* screen = app_.ScreenSurface();
  const uint32_t now = plat::TimeMs();
  for (Full& f : full_) {
    if (!f.active || !plat::DeadlinePassed(f.pause_end, now)) continue;
    if (plat::DeadlinePassed(f.next_frame_time, now)) {
      ++f.frame;
      // With 4 frames, an interval of 100, a pause of 2000 and no random part, the step from frame
      // 3 at time 5000 sets pause_end to 7000 and the next step to 7100. The modulo below returns
      // to frame 0, which is drawn once now and again from 7000 on.
      if (f.frame == f.frame_count) {
        f.pause_end = now + static_cast<uint32_t>(f.pause) + RandomPause(f.pause_range);
        f.next_frame_time = f.pause_end + static_cast<uint32_t>(f.interval);
      } else {
        // Counted from now, so a late call moves on by one frame and skips none.
        f.next_frame_time = now + static_cast<uint32_t>(f.interval);
      }
      f.frame %= f.frame_count;
    }
    DrawFrame(f, f.frame, screen);
  }
}

void AnimeOverlay::StartMepachi(int layer, const char* name, Surface* picture, int x) {
  if (!ValidLayer(layer) || !name || !*name) return;
  const AnimeBlock* b = table_ ? table_->FindMepachi(name) : nullptr;
  if (!b) {
    StopMepachi(layer);
    return;
  }
  Mepachi& m = mepachi_[layer];
  Place(m, *b, picture, x);
  m.mask_x = Clamped(int64_t(b->value5) + (picture ? picture->Width() / 2 : 0));
  m.mask_y = b->value6;
  std::strncpy(m.name, name, sizeof m.name - 1);
  m.name[sizeof m.name - 1] = '\0';
  int64_t delay = 0;
  if (mepachi_time_) {
    const int32_t range = mepachi_time_[1];
    // A base of 3000, a range of 2000 and a random number of 4500 give 3000 + 500 = 3500 ms.
    delay = int64_t(mepachi_time_[0]) + (range != 0 ? plat::Rand() % range : 0);
  }
  if (plat::CompareNoCase(name, kQuickBlinkPicture) == 0) delay = 1;
  // A delay of 0, as without timing values, or a negative one still becomes a timer of 1 ms.
  const auto ms = static_cast<uint32_t>(std::clamp<int64_t>(delay, 1, kMaxTimerMs));
  (void)plat::SetTimer(app_.GetWindow(), kFirstMepachiTimer + 2 * layer, ms);
  m.running = 1;
}

// Each layer owns two timer ids: layer 1 has kFirstMepachiTimer + 2 and + 3. Both are killed,
// whichever is pending.
void AnimeOverlay::KillMepachiTimers(int layer) {
  plat::Window* window = app_.GetWindow();
  (void)plat::KillTimer(window, kFirstMepachiTimer + 2 * layer);
  (void)plat::KillTimer(window, kFirstMepachiTimer + 2 * layer + 1);
}

// A layer of -1 stops all of them; any other value outside the range is ignored.
void AnimeOverlay::StopMepachi(int layer) {
  if (layer == -1) {
    for (int l = 0; l < kLayers; ++l) {
      mepachi_[l].running = 0;
      KillMepachiTimers(l);
    }
    return;
  }
  if (!ValidLayer(layer)) return;
  mepachi_[layer].running = 0;
  KillMepachiTimers(layer);
}

// Nothing in the game arms the volume display or the quick caption.
void AnimeOverlay::DrawVolume() {}
void AnimeOverlay::DrawQuickCaption() {}
