// The scene: background, character layers in their drawing order, colour
// modes between them, picture slots, and the instructions that change and
// show it (70..77, 86, 87, 147..155).
#include <cstdint>
#include <cstring>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "runtime/anime_block.h"
#include "runtime/effect_params.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/screen.h"
#include "runtime/system_data.h"
#include "script/define_file.h"
#include "script/fixed_text.h"
#include "script/scenario_program.h"
#include "script/vm_host.h"

namespace {

constexpr int kSlots = ScenarioProgram::kCharacterSlots;
constexpr int kModeSkipping = 6;
constexpr int kFillRecord = 12;  // layerSlot[0] after a colour fill
constexpr int kCgCount = 600;
const Rect kSceneArea{0, 40, 1024, 616};

// Bounds every slot number taken from the scenario or a saved layer order before it indexes the
// character arrays, so a negative number or one of 20 and up is ignored.
bool InSlots(int h) { return h >= 0 && h < kSlots; }

}  // namespace

// With no current screen this is false. FillScreen, OpEffect and OpCgDraw ask it in order to swap
// the requested transition for a fixed one.
bool ScenarioProgram::Skipping() const {
  Screen* current = app_.GetScreen(app_.CurrentScreen());
  return current && current->GetMode() == kModeSkipping;
}

void ScenarioProgram::DrawGameFrame(Canvas* target) {
  Screen* game = app_.GetScreen(kScreenGame);
  if (game && target) game->DrawMessageFrame(0, 0, target, 0);
}

// ---- Helpers -------------------------------------------------------------------------

void ScenarioProgram::SetBackground(const char* name) {
  if (!name || !background_) return;
  (void)background_->Release();
  CopyField(background_name_, name);
  // The name is already stored and the old picture released at this point. A failed load therefore
  // leaves the background empty, while the characters and their live records keep what they had.
  if (!app_.LoadImage(background_, name)) return;
  const int cg = define_.FindCgIndex(name);
  if (cg >= 0 && cg < kCgCount && system_.block.cgSeen[cg] == 0) system_.block.cgSeen[cg] = 1;
  for (Surface* s : characters_) {
    if (s) (void)s->Release();
  }
  host_.StopMepachi(-1);
  ResetSlots();
  GameState& game = saves_.live;
  // Only the per-slot records are cleared here. The drawing order, the layer count and the colour
  // modes are reset separately by OpCgFull, and both parts are needed for an empty scene.
  for (int h = 0; h < kSlots; ++h) {
    game.layerSlot[h] = 0;
    game.layerPictureNames[h][0] = 0;
    game.layerX[h] = 0;
  }
}

void ScenarioProgram::ClearBackground() {
  GameState& game = saves_.live;
  game.backgroundName[0] = 0;
  game.backgroundIsFill = 0;
  if (background_) (void)background_->Release();
  host_.ClearFullAnime();
  game.colourModeIndex = 0;
  // The order is empty, so its count is too: appends start again at 0.
  game.layerCount = 0;
  // ComposeScene draws by this list, so emptying it hides the characters although their surfaces
  // stay loaded. Colour mode -1 matches no case in ApplyColorMode and changes nothing, whereas 0
  // would draw the message frame.
  for (int i = 0; i < kSlots; ++i) {
    game.layerOrder[i] = -1;
    game.colourModes[i] = -1;
  }
}

int32_t ScenarioProgram::BaseY(const char* name, Surface* picture) const {
  // Gives the top edge that stands a picture on the bottom of the 576-row scene; callers add 40
  // for the bar above it. A height of 500 gives 76, so the slot's y is 116. A taller picture than
  // 576 starts at 0. A blink record's value2 takes the place of the picture's height.
  if (const AnimeBlock* blink = define_.FindMepachi(name)) return 576 - blink->value2;
  const int height = picture->Height();
  return height > 576 ? 0 : 576 - height;
}

void ScenarioProgram::PlaceCharacter(int h, int x, const char* name, int keep_position) {
  if (!InSlots(h) || !name || !name[0] || !characters_[h]) return;
  Surface* picture = characters_[h];
  (void)picture->Release();
  if (!app_.LoadImage(picture, name)) return;
  // The file holds the picture in its left half and the mask in its right half, so only half its
  // width is visible. An 800-wide file shows 400 columns; centred on x 512 it starts at 512 - 200
  // = 312.
  const int w2 = picture->Width() / 2;
  if (!keep_position) {
    slots_[h].x = x - w2 / 2;
    slots_[h].y = BaseY(name, picture) + 40;
  }
  CopyField(slots_[h].picture, name);
}

int32_t ScenarioProgram::LoadCharacter(int h, const char* name) {
  if (!InSlots(h) || !name || !characters_[h]) return 0;
  host_.StopKuti();
  Surface* picture = characters_[h];
  (void)picture->Release();
  if (!app_.LoadImage(picture, name)) return 0;
  const int w = picture->Width();
  const int q = w / 4;
  static constexpr int kCentres[10] = {130, 300, 0, 720, 910, 200, 327, 466, 600, 700};
  int32_t x = 0;
  // q is half the visible width, so centre minus q is the left edge. For an 800-wide file, slot 0
  // gives 130 - 200 = -70, slot 12 uses the centre 600 and gives 400, and slot 2 is centred on the
  // screen at (1024 - 400) / 2 = 312. A file 2050 or wider starts at 0.
  if (w < 2050) x = h == 2 ? (1024 - w / 2) / 2 : (h < 10 ? kCentres[h] : 600) - q;
  slots_[h].x = x;
  slots_[h].y = BaseY(name, picture) + 40;
  CopyField(slots_[h].picture, name);
  return x;
}

int ScenarioProgram::DrawCharacter(int h, int x) {
  if (!InSlots(h) || !screen_ || !characters_[h]) return 0;
  Surface* picture = characters_[h];
  const int w2 = picture->Width() / 2;
  const int height = picture->Height();
  if (w2 > 0 && height > 0) {
    // A negative x is clipped by hand: the hidden columns are skipped in the picture and in the
    // mask alike, or the two would drift apart. With x -70 and a visible width of 400, columns 70
    // to 400 go to screen column 0 and the mask is read from column 470.
    const Rect source{x >= 0 ? 0 : -x, 0, w2, height};
    (void)screen_->BltMasked(x >= 0 ? x : 0, slots_[h].y, picture, &source, picture,
                             (x >= 0 ? 0 : -x) + w2, 0);
  }
  host_.StartMepachi(h, slots_[h].picture, picture, x);
  return 1;
}

void ScenarioProgram::ComposeBackground() {
  if (!screen_) return;
  // The background goes on last and starts at row 40, which leaves the submenu bar's rows above it
  // untouched.
  define_.StartLayerAnime(background_name_, background_);
  Screen* game = app_.GetScreen(kScreenGame);
  if (game) {
    game->DrawMessageFrame(0, 0, screen_, 0);
    game->DrawSubmenu(screen_, -1, 0, 0, 0);
  }
  if (background_) (void)screen_->Blt(0, 40, background_, nullptr);
}

void ScenarioProgram::ApplyColorMode(Canvas* surface, int mode, uint8_t red, uint8_t green,
                                     uint8_t blue) {
  if (!surface) return;
  // Red sits in the low byte and blue in the third: red 255, green 128, blue 0 gives 0x0080FF.
  // FillScreen and RestoreLayers pack colours the same way.
  const uint32_t colour = red | green << 8 | blue << 16;
  switch (mode) {
    case 0: DrawGameFrame(surface); break;
    case 1: (void)surface->MultiplyColour(colour, &kSceneArea); break;
    case 2: (void)surface->ScreenColour(colour, &kSceneArea); break;
    case 3: (void)surface->Sepia(&kSceneArea); break;
    case 4: (void)surface->GreyWeighted(&kSceneArea); break;
    default: break;
  }
}

Canvas* ScenarioProgram::SurfaceByIndex(int n) const {
  if (n > 0 && n < kPictureSlots && pictures_[n]) return pictures_[n];
  return screen_;
}

void ScenarioProgram::DrawOverlays(Canvas*) {
  // The message window's and the overlay's draw hooks draw nothing here.
}

int ScenarioProgram::FillScreen(uint8_t red, uint8_t green, uint8_t blue, int fade_ms,
                                int effect) {
  if (!screen_) return 1;
  const uint32_t colour = red | green << 8 | blue << 16;
  (void)screen_->FillRect(colour, nullptr);
  // The background takes the colour too, because a later ComposeBackground copies it over the
  // screen surface and would otherwise bring the old picture back.
  if (background_ && background_->Create(kSceneWidth, kSceneHeight) == kOk)
    (void)background_->FillRect(colour, nullptr);
  Canvas* primary = Primary();
  DisplayDevice* device = app_.Device();
  static const Rect kWhole{0, 0, kSceneWidth, kSceneHeight};
  // While skipping, the fade and the requested effect are both dropped for transition 2. Otherwise
  // a non-zero fade time wins over the effect, which is used only without a fade or when the
  // primary surface or device is missing.
  if (Skipping()) {
    host_.StartTransition(screen_, 2, nullptr, nullptr, nullptr);
  } else if (fade_ms != 0 && primary && device) {
    for (int i = 0; i < 16; ++i) {
      (void)primary->BltPattern(0, 0, screen_, &kWhole, i);
      (void)device->Present(&kWhole);
      // The music goes on through the fade.
      app_.ServiceMusic();
      // The integer division shortens the fade a little: 1000 ms gives 16 waits of 62 ms, 992 in
      // all, and a time below 16 ms gives no wait.
      plat::SleepMs(static_cast<uint32_t>(fade_ms / 16));
      app_.ServiceMusic();
    }
    (void)primary->Blt(0, 0, screen_, nullptr);
    (void)device->PresentAll();
    host_.StartTransition(screen_, 2, nullptr, nullptr, nullptr);
  } else {
    host_.StartTransition(screen_, effect, nullptr, nullptr, nullptr);
  }
  // The fill covered the message frame on the screen surface, so it is drawn back.
  DrawGameFrame(screen_);
  DrawOverlays(screen_);
  return 1;
}

void ScenarioProgram::ComposeScene() {
  ComposeBackground();
  const GameState& game = saves_.live;
  // Colour mode i is applied just before layer i, so it tints the background and the layers below
  // it but not those above. The loop runs past the layer count because a mode set after the last
  // layer is stored at that index: with two layers, entry 2 tints both.
  for (int i = 0; i < kSlots; ++i) {
    ApplyColorMode(screen_, game.colourModes[i], game.colourModeArgA[i], game.colourModeArgB[i],
                   game.colourModeArgC[i]);
    const int32_t t = game.layerOrder[i];
    if (i < game.layerCount && InSlots(t)) (void)DrawCharacter(t, slots_[t].x);
  }
}

void ScenarioProgram::RestoreLayers() {
  std::memset(slots_, 0, sizeof slots_);
  for (Surface* s : characters_) {
    if (s) (void)s->Release();
  }
  host_.StopMepachi(-1);
  host_.StopKuti();
  GameState& game = saves_.live;
  // A running rain or snow would fall on the old scene.
  const int32_t env = game.envEffectType;
  host_.StopEnvEffect();
  // Without surfaces the restore stops here, with the slots emptied and the old effects stopped.
  if (!screen_ || !background_) return;
  if (game.backgroundIsFill) {
    // The fill's colour is kept in slot 0's record; black once a placement
    // overwrote it.
    uint32_t colour = 0;
    if (game.layerSlot[0] == kFillRecord) {
      // Read as unsigned bytes because a plain char may be signed: a stored 255 would become -1
      // and set all the higher bits of the colour.
      const auto* rgb = reinterpret_cast<const uint8_t*>(game.layerPictureNames[0]);
      colour = rgb[0] | rgb[1] << 8 | rgb[2] << 16;
    }
    if (background_->Create(kSceneWidth, kSceneHeight) == kOk)
      (void)background_->FillRect(colour, nullptr);
    background_name_[0] = 0;
  } else {
    (void)background_->Release();
    CopyField(background_name_, game.backgroundName);
    // A failed load leaves the background empty; the rest still shows.
    if (game.backgroundName[0]) (void)app_.LoadImage(background_, game.backgroundName);
  }
  for (int n = 0; n < kPictureSlots; ++n) {
    if (!pictures_[n]) continue;
    (void)pictures_[n]->Release();
    if (game.cgLoadNames[n][0]) (void)app_.LoadImage(pictures_[n], game.cgLoadNames[n]);
  }
  ComposeBackground();
  for (int i = 0; i < kSlots; ++i) {
    // Same interleaving as ComposeScene, but each picture is loaded just before it is drawn.
    ApplyColorMode(screen_, game.colourModes[i], game.colourModeArgA[i], game.colourModeArgB[i],
                   game.colourModeArgC[i]);
    const int32_t t = game.layerOrder[i];
    if (i >= game.layerCount || !InSlots(t)) continue;
    slots_[t].x = game.layerX[t];
    slots_[t].y = game.layerY[t];
    // The saved name may fill its field without a terminator; the extra zero byte ends it.
    char name[sizeof game.layerPictureNames[t] + 1] = {};
    std::memcpy(name, game.layerPictureNames[t], sizeof game.layerPictureNames[t]);
    // The saved x is a left edge, not a centre, so the position set just above must be kept.
    PlaceCharacter(t, game.layerX[t], name, 1);
    (void)DrawCharacter(t, slots_[t].x);
  }
  const int32_t colour_set = system_.block.colourSetIndex;
  if (colour_set >= 0 && colour_set <= 4) host_.SetColorIndex(colour_set);
  DrawOverlays(screen_);
  host_.StartTransition(screen_, 0, nullptr, nullptr, nullptr);
  // The weather's snapshot must hold the game screen's own bar, which the
  // screen we load from still covers.
  if (env != 0) host_.StartEnvEffectWhenShown(env);
}

// ---- Layer order ---------------------------------------------------------------------

void ScenarioProgram::AppendLayer(int h) {
  GameState& game = saves_.live;
  if (game.layerCount < 0) game.layerCount = 0;
  for (int i = 0; i < game.layerCount && i < kSlots; ++i) {
    // A slot already in the list keeps its place, so a new picture in it is drawn at the same
    // depth and the counts do not grow.
    if (game.layerOrder[i] == h) return;
  }
  // A full list takes no more.
  if (game.layerCount >= kSlots) return;
  game.layerOrder[game.layerCount++] = h;
  // Moves on with the count so that the next colour mode lands above this layer.
  ++game.colourModeIndex;
}

void ScenarioProgram::RemoveLayer(int h) {
  GameState& game = saves_.live;
  const int count = game.layerCount < kSlots ? game.layerCount : kSlots;
  int j = 0;
  while (j < count && game.layerOrder[j] != h) ++j;
  // A slot that is not listed leaves the counts alone, so clearing it twice does not lower them
  // twice.
  if (j >= count) return;
  // Closes the gap and keeps the drawing order: 3, 5, 7 without 5 becomes 3, 7, -1.
  for (int i = j; i + 1 < count; ++i) game.layerOrder[i] = game.layerOrder[i + 1];
  game.layerOrder[count - 1] = -1;
  for (int i = 0; i + 1 < kSlots; ++i) {
    game.colourModes[i] = game.colourModes[i + 1];
    game.colourModeArgA[i] = game.colourModeArgA[i + 1];
    game.colourModeArgB[i] = game.colourModeArgB[i + 1];
    game.colourModeArgC[i] = game.colourModeArgC[i + 1];
  }
  --game.layerCount;
  --game.colourModeIndex;
}

// Must follow PlaceCharacter or LoadCharacter, since it copies the position they left in the slot
// into the live game. h is not checked here; the caller has to.
void ScenarioProgram::RecordSlot(int h, const char* name) {
  GameState& game = saves_.live;
  game.layerSlot[h] = static_cast<uint8_t>(h);
  CopyField(game.layerPictureNames[h], name);
  game.layerX[h] = slots_[h].x;
  game.layerY[h] = slots_[h].y;
  AppendLayer(h);
}

// ---- Instructions --------------------------------------------------------------------

void ScenarioProgram::OpCgFull(VmStep& s) {
  const char* text = ReadText();
  // The operand is read before this test because a scan must also move the code position past it.
  // The other handlers with operands keep the same order.
  if (s.mode == kVmScan) return;
  GameState& game = saves_.live;
  const char* name = ResolveStringRef(text);
  CopyField(game.backgroundName, name);
  game.backgroundIsFill = 0;
  SetBackground(name);
  game.colourModeIndex = 0;
  game.layerCount = 0;
  for (int i = 0; i < kSlots; ++i) {
    game.layerOrder[i] = -1;
    game.colourModes[i] = -1;
  }
}

void ScenarioProgram::OpCgFullClear(VmStep& s) {
  if (s.mode == kVmRun) ClearBackground();
}

void ScenarioProgram::OpCgMid(VmStep& s) {
  const int h = ReadByte();
  // Only opcode 72 carries an x. Reading one for the other opcode would swallow the text index
  // that follows.
  const int32_t x = s.op == 72 ? ReadInt32() : 0;
  const char* text = ReadText();
  if (s.mode == kVmScan || !InSlots(h)) return;
  const char* name = ResolveStringRef(text);
  if (s.op == 72) {
    PlaceCharacter(h, x, name, 0);
  } else {
    (void)LoadCharacter(h, name);
  }
  // Recorded even when the picture fails to load.
  RecordSlot(h, name);
}

void ScenarioProgram::OpCgMidMove(VmStep& s) {
  const int h = ReadByte();
  const int32_t x = ReadInt32();
  const int32_t y = s.op == 75 ? ReadInt32() : 0;
  if (s.mode == kVmScan || !InSlots(h)) return;
  GameState& game = saves_.live;
  // Here x is the left edge as drawn, unlike the centre that PlaceCharacter takes. Nothing is
  // redrawn until the scene is next composed.
  slots_[h].x = x;
  game.layerSlot[h] = static_cast<uint8_t>(h);
  game.layerX[h] = x;
  if (s.op == 75) {
    slots_[h].y = y;
    game.layerY[h] = y;
  }
}

void ScenarioProgram::OpCgMidClear(VmStep& s) {
  const int h = ReadByte();
  if (s.mode == kVmScan || !InSlots(h)) return;
  slots_[h].x = 0;
  slots_[h].y = 0;
  slots_[h].picture[0] = 0;
  host_.StopMepachi(h);
  if (characters_[h]) (void)characters_[h]->Release();
  GameState& game = saves_.live;
  game.layerSlot[h] = 0;
  game.layerPictureNames[h][0] = 0;
  game.layerX[h] = 0;
  RemoveLayer(h);
}

void ScenarioProgram::OpEffect(VmStep& s) {
  int n = ReadByte();
  if (s.mode == kVmScan) return;
  // Composed outside plain running too, so the screen surface is up to date when skipping to a
  // choice ends; only the transition is left out there.
  ComposeScene();
  if (Skipping() && n != 2) n = 0;
  if (s.mode == kVmRun) host_.StartTransition(screen_, n, nullptr, nullptr, nullptr);
  DrawGameFrame(screen_);
  static const Rect kBelowBar{0, 40, 1024, 768};
  // The copy starts at the screen's row 40, so its row 0 is the first row below the bar. Opcode
  // 149 in OpCgRect adds the 40 back.
  if (scene_copy_ && screen_) (void)scene_copy_->Blt(0, 0, screen_, &kBelowBar);
  DrawOverlays(screen_);
}

void ScenarioProgram::OpColorFill(VmStep& s) {
  const uint8_t red = ReadByte();
  const uint8_t green = ReadByte();
  const uint8_t blue = ReadByte();
  const int fade = ReadUInt16();
  const int effect = ReadUInt16();
  if (s.mode == kVmScan) return;
  host_.ClearFullAnime();
  if (s.mode == kVmRun) (void)FillScreen(red, green, blue, fade, effect);
  GameState& game = saves_.live;
  // The value 12 can mark a fill because the other handlers that write entry 0 store 0 there. The
  // name field then holds three raw colour bytes, not text.
  game.layerSlot[0] = kFillRecord;
  game.layerPictureNames[0][0] = static_cast<char>(red);
  game.layerPictureNames[0][1] = static_cast<char>(green);
  game.layerPictureNames[0][2] = static_cast<char>(blue);
  game.backgroundIsFill = 1;
}

void ScenarioProgram::OpColorMode(VmStep& s) {
  const int32_t mode = ReadInt32();
  const uint8_t red = ReadByte();
  const uint8_t green = ReadByte();
  const uint8_t blue = ReadByte();
  if (s.mode == kVmScan) return;
  GameState& game = saves_.live;
  // The index does not advance here, so a second colour mode before the next layer replaces the
  // first.
  const int i = game.colourModeIndex < 0 ? 0 : game.colourModeIndex;
  // Past the last layer there is no entry to fill.
  if (i >= kSlots) return;
  game.colourModes[i] = mode;
  game.colourModeArgA[i] = red;
  game.colourModeArgB[i] = green;
  game.colourModeArgC[i] = blue;
}

void ScenarioProgram::OpCgLoad(VmStep& s) {
  const int32_t n = ReadInt32();
  const char* text = ReadText();
  if (s.mode == kVmScan || n < 0 || n >= kPictureSlots) return;
  const char* name = ResolveStringRef(text);
  // Recorded even when the surface is missing or the load fails; RestoreLayers reloads the picture
  // slots from these names.
  CopyField(saves_.live.cgLoadNames[n], name);
  if (pictures_[n]) (void)app_.LoadImage(pictures_[n], name);
}

void ScenarioProgram::OpCgDrawInit(VmStep& s) {
  if (s.mode == kVmScan) return;
  DrawAllCharacters();
}

void ScenarioProgram::DrawAllCharacters() {
  ComposeBackground();
  // Goes by slot number, not by the layer order, and applies no colour modes.
  for (int h = 0; h < kSlots; ++h) (void)DrawCharacter(h, slots_[h].x);
}

void ScenarioProgram::OpCgRect(VmStep& s) {
  // Separate statements fix the order in which the operands are read; as arguments of one call
  // their order would be unspecified.
  const int32_t x = ReadValue();
  const int32_t y = ReadValue();
  const int32_t w = ReadValue();
  const int32_t h = ReadValue();
  if (s.mode != kVmRun || !screen_) return;
  const Rect r = RectAt(x, y, w, h);
  if (s.op == 149) {
    // Below the submenu bar; a place past the coordinate range shows nothing.
    if (scene_copy_ && y <= INT32_MAX - 40) (void)screen_->Blt(x, y + 40, scene_copy_, &r);
    return;
  }
  Canvas* primary = Primary();
  DisplayDevice* device = app_.Device();
  if (!primary || !device) return;
  (void)primary->Blt(x, y, screen_, &r);
  (void)device->Present(&r);
}

void ScenarioProgram::OpCgDraw(VmStep& s) {
  int n = ReadByte();
  if (s.mode != kVmRun) return;
  if (Skipping()) n = 0;
  static const Rect kWhole{0, 0, kSceneWidth, kSceneHeight};
  static const Rect kOrigin{0, 0, kSceneWidth, kSceneHeight};
  host_.StartTransition(screen_, n, nullptr, &kWhole, &kOrigin);
}

void ScenarioProgram::OpCgDrawFrom(VmStep& s) {
  const int32_t n = ReadInt32();
  int32_t v[8] = {};
  // Opcode 154 has two more operands than 152 and 153: the place in the mask, v[6] and v[7]. In
  // all three, v[0] and v[1] are the destination and v[2] to v[5] the source's x, y, width and
  // height.
  const int values = s.op == 154 ? 8 : 6;
  for (int i = 0; i < values; ++i) v[i] = ReadValue();
  if (s.mode != kVmRun || !screen_) return;
  Canvas* source = SurfaceByIndex(n);
  if (!source) return;
  const Rect r = RectAt(v[2], v[3], v[4], v[5]);
  if (s.op == 152) {
    (void)screen_->BltKeyed(v[0], v[1], source, &r, 0xFF00FF);
  } else if (s.op == 153) {
    (void)screen_->BltLayerBlend(v[0], v[1], source, &r);
  } else if (n >= 0 && n < kPictureSlots && pictures_[n]) {
    (void)screen_->BltMasked(v[0], v[1], source, &r, pictures_[n], v[6], v[7]);
  }
}
