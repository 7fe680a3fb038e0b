/*
 * Paints the still pictures of the game in code, from the title screen to the thumbnails.
 * PaintPicture finds a painter by the entry's recipe and hands it the canvas; the painters share
 * helpers for buttons, backdrops, panels, figures and scenes. Many canvases are sheets: the screen
 * lies at the top left, and hover images, lit images and grey masks sit beside or below it at
 * fixed places. The game's screens read those places, so a cell cannot move alone. Random details
 * come from generators seeded inside each call, and painting order matters because later shapes
 * cover earlier ones.
 */
#include "demo/generator/pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace demo {

namespace {

// The game's palette: a blue evening wind over pale blossoms.
const uint32_t kNavy = Rgb(16, 26, 58);
const uint32_t kIndigo = Rgb(44, 52, 112);
const uint32_t kSky = Rgb(120, 170, 220);
const uint32_t kPale = Rgb(236, 240, 250);
const uint32_t kPink = Rgb(244, 170, 196);
const uint32_t kGold = Rgb(250, 214, 120);
const uint32_t kWhite = Rgb(255, 255, 255);
const uint32_t kInk = Rgb(24, 24, 40);
const uint32_t kShadow = Rgb(8, 10, 24);

// The state a button is painted in. kHover and kLit share one colour set in Button, and kSelected
// keeps the white text of kNormal.
enum class Look { kNormal, kHover, kSelected, kDisabled, kLit };

// A labelled button in one of its looks.
void Button(Art& a, Box b, const std::string& label, Look look, int px = 0) {
  // px = 0 derives the text size from the box: a 28-high box gives min(20, 22) = 20, a 64-high one
  // is capped at 22, and a 16-high one is raised to 10.
  if (px == 0) px = std::max(10, std::min(b.H() - 8, 22));
  const double r = std::min(b.H() / 2.0, 8.0);
  uint32_t top = Rgb(70, 90, 160), bottom = Rgb(30, 40, 96), text = kWhite, edge = Rgb(150, 170, 230);
  switch (look) {
    case Look::kNormal: break;
    case Look::kHover:
    case Look::kLit:
      top = Rgb(255, 236, 170), bottom = Rgb(236, 170, 80), text = kInk, edge = kWhite;
      break;
    case Look::kSelected:
      top = Rgb(120, 210, 220), bottom = Rgb(40, 120, 150), edge = Rgb(220, 255, 255);
      break;
    case Look::kDisabled:
      top = Rgb(110, 110, 120), bottom = Rgb(70, 70, 80), text = Rgb(150, 150, 160), edge = Rgb(120, 120, 130);
      break;
  }
  a.RoundRectVGradient(b, r, top, bottom);
  a.RoundFrame(b, r, 1.5, edge);
  // Dark ink on the light hover fill goes without a shadow; the other looks get a dark one.
  a.TextCentred(b, label, px, text, look == Look::kHover || look == Look::kLit ? Art::kNoShadow : kShadow);
}

// Background of the menu-like screens: a gradient sky with hills and blossoms.
void Backdrop(Art& a, Box b, uint32_t top, uint32_t bottom, unsigned seed) {
  a.VGradient(b, top, bottom);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  // Distant hills.
  for (int layer = 0; layer < 2; ++layer) {
    std::vector<std::pair<double, double>> pts;
    // In a 768-high box the far ridge is based near y 553 and the near one near 630. The outline
    // starts and ends at the bottom corners, which closes the hill down to the edge.
    const double base = b.t + b.H() * (0.72 + 0.1 * layer);
    pts.push_back({double(b.l), double(b.b)});
    for (int x = b.l; x <= b.r; x += 32) {
      // The sine gives the rolling shape, with a shorter period for the nearer layer, and the
      // random part lifts points by up to 20 pixels. The 32-pixel steps reach the right edge
      // exactly when the width is a multiple of 32, as 1024 is.
      pts.push_back({double(x), base - 40 * std::sin(x / (140.0 - 30 * layer) + seed + layer) - 20 * u(rng)});
    }
    pts.push_back({double(b.r), double(b.b)});
    a.Polygon(pts, Mix(bottom, kNavy, 0.4 + 0.3 * layer), 200);
  }
  // Drifting petals.
  for (int i = 0; i < b.W() * b.H() / 9000; ++i) {
    // The number of petals follows the area: 1024 x 768 / 9000 gives 87. Alpha stays between 90
    // and 180, so the hills show through.
    a.Blossom(b.l + u(rng) * b.W(), b.t + u(rng) * b.H(), 3 + 5 * u(rng), kPink, 90 + int(90 * u(rng)));
  }
}

void Title(Art& a, int x, int y, const std::string& text, int px = 30) {
  a.Text(x, y, text, px, kWhite, kShadow, true);
  // The underline is measured with the same size and bold flag as the text above it; if the two
  // calls differ, the line no longer fits.
  a.Line(x, y + px + 6, x + Art::TextWidth(text, px, true) + 40, y + px + 6, 2, kGold, 200);
}

// A small panel with a frame, for labels and areas of the screens.
void Panel(Art& a, Box b, int alpha = 150) {
  a.RoundRect(b, 10, kNavy, alpha);
  a.RoundFrame(b, 10, 1.5, Rgb(150, 170, 230), 180);
}

// Figure of a character: hair, face, robe; seed picks colours and pose.
void Figure(Art& a, double cx, double top, double height, int who, int pose) {
  static const uint32_t hair[] = {Rgb(40, 50, 90), Rgb(150, 60, 40), Rgb(90, 140, 200), Rgb(240, 200, 120),
                                  Rgb(60, 40, 30), Rgb(220, 220, 235), Rgb(30, 90, 80), Rgb(120, 40, 90),
                                  Rgb(200, 120, 40), Rgb(80, 80, 150), Rgb(230, 140, 170), Rgb(50, 50, 50)};
  static const uint32_t robe[] = {Rgb(70, 110, 200), Rgb(200, 80, 70), Rgb(240, 240, 250), Rgb(240, 150, 90),
                                  Rgb(90, 150, 90), Rgb(150, 190, 230), Rgb(60, 60, 90), Rgb(170, 70, 120),
                                  Rgb(220, 180, 60), Rgb(90, 120, 170), Rgb(240, 190, 210), Rgb(110, 110, 120)};
  // All offsets below are in the units of a figure 540 high, and s turns them into pixels, so one
  // drawing serves full figures, map cards and face icons. Only height sets the scale; a caller
  // that wants just the head crops the result.
  const double s = height / 540.0;
  // Looks repeat after twelve: who = 13 gives the same figure as who = 1, hair length included,
  // since 12 is a multiple of 3.
  const uint32_t h = hair[who % 12], c = robe[who % 12], skin = Rgb(252, 226, 206);
  // Robe.
  a.Polygon({{cx - 70 * s, top + 200 * s}, {cx + 70 * s, top + 200 * s}, {cx + 130 * s, top + height},
             {cx - 130 * s, top + height}}, c);
  a.Polygon({{cx - 20 * s, top + 200 * s}, {cx + 20 * s, top + 200 * s}, {cx, top + 300 * s}}, kPale);
  a.Line(cx - 110 * s, top + 420 * s, cx + 110 * s, top + 420 * s, 18 * s, Scale(c, 0.6));
  // Arms.
  const double lift = pose == 2 ? -80 : 0;
  // Only pose 2 has a lift, which raises this one arm. The hand ellipse below uses the same lift,
  // or it would come off the sleeve.
  a.Line(cx - 70 * s, top + 220 * s, cx - 105 * s, top + (360 + lift) * s, 34 * s, Scale(c, 0.85));
  a.Line(cx + 70 * s, top + 220 * s, cx + 105 * s, top + 360 * s, 34 * s, Scale(c, 0.85));
  a.Ellipse(cx - 105 * s, top + (370 + lift) * s, 14 * s, 14 * s, skin);
  a.Ellipse(cx + 105 * s, top + 370 * s, 14 * s, 14 * s, skin);
  // Neck, head and hair.
  a.Fill({int(cx - 14 * s), int(top + 160 * s), int(cx + 14 * s), int(top + 205 * s)}, skin);
  // Order makes the head: the hair disc first, the face over its lower part, then the fringe over
  // the forehead and the side locks last.
  a.Ellipse(cx, top + 60 * s, 92 * s, 78 * s, h);
  a.Ellipse(cx, top + 105 * s, 68 * s, 80 * s, skin);
  a.Polygon({{cx - 72 * s, top + 70 * s}, {cx + 72 * s, top + 70 * s}, {cx + 60 * s, top + 30 * s},
             {cx, top + 10 * s}, {cx - 60 * s, top + 30 * s}}, h);
  a.Line(cx - 84 * s, top + 80 * s, cx - 92 * s, top + (200 + 30 * (who % 3)) * s, 26 * s, h);
  a.Line(cx + 84 * s, top + 80 * s, cx + 92 * s, top + (200 + 30 * (who % 3)) * s, 26 * s, h);
  // Face: eyes, cheeks, mouth by pose.
  for (int side : {-1, 1}) {
    a.Ellipse(cx + side * 26 * s, top + 108 * s, 9 * s, pose == 1 ? 3 * s : 12 * s, Rgb(40, 40, 70));
    // Pose 1 narrows the eyes to slits and hides this highlight with alpha 0; its mouth is a ring
    // instead of a line.
    a.Ellipse(cx + side * 26 * s, top + 104 * s, 3 * s, 3 * s, kWhite, pose == 1 ? 0 : 255);
    a.Ellipse(cx + side * 40 * s, top + 130 * s, 10 * s, 5 * s, kPink, 120);
  }
  if (pose == 1) {
    a.Ring(cx, top + 138 * s, 10 * s, 3 * s, Rgb(170, 70, 80));
  } else {
    a.Line(cx - 9 * s, top + 146 * s, cx + 9 * s, top + 146 * s, 3 * s, Rgb(170, 70, 80));
  }
  a.Blossom(cx + 60 * s, top + 40 * s, 16 * s, kPink);
}

// A scene of the story: sky, ground, things by kind.
void Scene(Art& a, int kind, unsigned seed) {
  // Kinds 0 to 3 have their own setting and any other value gives the sky. Some shapes are placed
  // by fractions of the canvas and others by fixed pixels that suit a picture about 1024 wide, so
  // on the 200 x 113 map cards a shape such as the disc at x 800 lies outside.
  const Box all{0, 0, a.Width(), a.Height()};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  const int w = a.Width(), h = a.Height();
  switch (kind) {
    case 0: {  // shrine at dusk
      a.VGradient(all, Rgb(60, 60, 130), Rgb(250, 170, 130));
      a.Ellipse(800, 140, 60, 60, Rgb(255, 230, 180));
      a.Fill({0, h * 3 / 4, w, h}, Rgb(90, 70, 60));
      for (int x : {300, 700}) a.Fill({x - 18, 170, x + 18, h * 3 / 4 + 20}, Rgb(200, 40, 40));
      a.Fill({250, 160, 750, 195}, Rgb(210, 50, 40));
      a.Fill({220, 130, 780, 160}, Rgb(40, 30, 30));
      a.Fill({270, 230, 730, 250}, Rgb(200, 40, 40));
      for (int i = 0; i < 40; ++i) a.Blossom(u(rng) * w, u(rng) * h * 0.8, 5 + 6 * u(rng), kPink, 180);
      break;
    }
    case 1: {  // town street
      a.VGradient(all, Rgb(140, 190, 240), Rgb(230, 240, 250));
      a.Fill({0, h * 2 / 3, w, h}, Rgb(120, 120, 130));
      for (int i = 0; i < 7; ++i) {
        // Houses stand every 150 pixels and are 130 wide, leaving gaps of 20. The first starts at
        // -20, cut by the left edge, and the last ends at 1010.
        const int x = i * 150 - 20, top = 150 + int(80 * u(rng));
        const uint32_t c = Mix(Rgb(200, 170, 140), Rgb(150, 160, 190), u(rng));
        a.Fill({x, top, x + 130, h * 2 / 3}, c);
        a.Polygon({{x - 10.0, double(top)}, {x + 140.0, double(top)}, {x + 65.0, top - 50.0}}, Scale(c, 0.6));
        // A window is 30 high, so stopping 40 above the ground line leaves at least 10 pixels of
        // wall under the lowest row.
        for (int wy = top + 30; wy < h * 2 / 3 - 40; wy += 60)
          for (int wx = x + 15; wx < x + 120; wx += 45) a.Fill({wx, wy, wx + 25, wy + 30}, Rgb(250, 240, 190));
      }
      a.Line(0, h * 0.83, w, h * 0.83, 6, kWhite, 160);
      break;
    }
    case 2: {  // room
      a.VGradient(all, Rgb(240, 226, 200), Rgb(210, 190, 160));
      a.Fill({0, h * 3 / 4, w, h}, Rgb(170, 130, 90));
      a.Fill({620, 80, 940, 330}, Rgb(150, 200, 250));
      a.RoundFrame({620, 80, 940, 330}, 4, 10, Rgb(120, 90, 60));
      a.Line(780, 80, 780, 330, 8, Rgb(120, 90, 60));
      a.Fill({80, 300, 420, 440}, Rgb(140, 90, 60));
      a.Fill({100, 440, 130, 520}, Rgb(110, 70, 50));
      a.Fill({370, 440, 400, 520}, Rgb(110, 70, 50));
      a.Ellipse(250, 290, 40, 18, Rgb(250, 250, 250));
      break;
    }
    case 3: {  // riverside
      a.VGradient(all, Rgb(100, 160, 230), Rgb(200, 230, 250));
      a.Fill({0, h / 2, w, h}, Rgb(110, 170, 90));
      a.Polygon({{0, h * 0.6}, {double(w), h * 0.5}, {double(w), h * 0.75}, {0, h * 0.9}}, Rgb(70, 130, 200));
      for (int i = 0; i < 30; ++i)
        a.Line(u(rng) * w, h * (0.6 + 0.2 * u(rng)), u(rng) * w, h * (0.6 + 0.2 * u(rng)), 2, kWhite, 120);
      for (int i = 0; i < 6; ++i) {
        const double x = 80 + i * 170;
        a.Fill({int(x - 8), int(h * 0.2), int(x + 8), int(h * 0.55)}, Rgb(100, 70, 50));
        a.Ellipse(x, h * 0.22, 70, 50, Rgb(240, 180, 200));
      }
      break;
    }
    default: {  // sky
      a.VGradient(all, Rgb(20, 40, 110), Rgb(110, 160, 230));
      for (int i = 0; i < 12; ++i) a.Ellipse(u(rng) * w, u(rng) * h * 0.7, 60 + 80 * u(rng), 20 + 20 * u(rng), kWhite, 160);
      for (int i = 0; i < 60; ++i) a.Line(u(rng) * w, u(rng) * h, u(rng) * w, u(rng) * h, 1, kPale, 40);
      break;
    }
  }
}

// ---- Screens ---------------------------------------------------------------

void Logo(Art& a) {
  a.VGradient({0, 0, 1024, 768}, kShadow, kNavy);
  a.Ring(512, 330, 90, 6, kSky);
  a.Blossom(512, 330, 60, kPink);
  a.TextCentred({0, 450, 1024, 500}, "青嵐工房", 44, kWhite, kShadow, true);
  a.TextCentred({0, 510, 1024, 540}, "SEIRAN WORKS", 22, kSky);
}

void Warning(Art& a) {
  a.VGradient({0, 0, 1024, 768}, kPale, Rgb(210, 220, 240));
  Panel(a, {152, 180, 872, 590}, 230);
  a.TextCentred({152, 210, 872, 250}, "ご注意", 34, kGold, kShadow, true);
  const char* lines[] = {"この作品はフィクションです。", "登場する人物・団体・名称は",
                         "実在のものとは関係ありません。", "長時間のプレイの際は", "適度に休憩をとってお楽しみください。"};
  for (int i = 0; i < 5; ++i) a.TextCentred({152, 290 + 50 * i, 872, 320 + 50 * i}, lines[i], 26, kWhite);
}

// Indexed by item number: column i / 6, row i % 6. Slot 5 has no item, and Menu skips it.
const char* const kMenuLabels[12] = {"はじめから", "つづきから", "ＣＧ鑑賞", "シーン回想", "音楽鑑賞", "",
                                     "もうひとつの物語", "あとがき", "特別編", "環境設定", "サウンド", "終了"};

// Where item i stands on the title screen: the columns lean right downwards.
int MenuItemX(int i) { return 433 + 250 * (i / 6) + 30 * (i % 6); }
// Item 8 is in column 1, row 2, so it stands at x = 433 + 250 + 60 = 743 and y = 62 + 100 = 162.
int MenuItemY(int i) { return 62 + 50 * (i % 6); }

// A menu item's cell: the backdrop the item covers on the screen, so the
// cell's corners blend in, and the button over it. The button leaves room
// on the right: the lowest items of the second column reach past the
// screen's edge.
void MenuCell(Art& a, int cell_x, int cell_y, int item, const std::string& label, Look look) {
  // The loop copies pixels from the top 1024 x 768 of the same canvas, so the backdrop must be
  // there already and nothing may be drawn over it before the last cell is done. Clamping repeats
  // the last column for cells past the edge: item 11 starts at 833 and would need x up to 1072.
  const int sx = MenuItemX(item), sy = MenuItemY(item);
  for (int y = 0; y < 49; ++y)
    for (int x = 0; x < 240; ++x) {
      const int bx = std::min(sx + x, 1023), by = std::min(sy + y, 767);
      a.Set(cell_x + x, cell_y + y, a.At(bx, by));
    }
  Button(a, {cell_x + 2, cell_y + 3, cell_x + 184, cell_y + 46}, label, look, 21);
}

void Menu(Art& a) {
  Backdrop(a, {0, 0, 1024, 768}, Rgb(20, 30, 80), Rgb(130, 150, 210), 7);
  // Items: normal at (240 c, 768 + 49 r), lit 480 further right.
  for (int i = 0; i < 12; ++i) {
    if (i == 5) continue;
    const int c = i / 6, r = i % 6, x = 240 * c, y = 768 + 49 * r;
    // Items 6 and 8 are drawn in this loop only as locked, without a lit image. Skipping slot 5
    // leaves its cells at (0, 1013) and (480, 1013) free, and the available item 8 goes there.
    // Item 6 gets its own row at 1332, just below the emblem, which ends at 1062 + 270.
    const bool locked = i == 6 || i == 8;
    MenuCell(a, x, y, i, locked ? "？？？" : kMenuLabels[i], locked ? Look::kDisabled : Look::kNormal);
    if (!locked) MenuCell(a, 480 + x, y, i, kMenuLabels[i], Look::kHover);
  }
  // Items 6 and 8 once available.
  MenuCell(a, 0, 1332, 6, kMenuLabels[6], Look::kNormal);
  MenuCell(a, 240, 1332, 6, kMenuLabels[6], Look::kHover);
  MenuCell(a, 0, 1013, 8, kMenuLabels[8], Look::kNormal);
  MenuCell(a, 480, 1013, 8, kMenuLabels[8], Look::kHover);
  // The title emblem, 441 x 270, with its mask to its right.
  Art emblem(441, 270, 0, 0);
  emblem.Ring(220, 135, 120, 5, kSky, 200);
  emblem.Blossom(100, 70, 30, kPink, 220);
  emblem.Blossom(350, 210, 24, kPink, 200);
  emblem.TextCentred({0, 70, 441, 170}, "青嵐譚", 96, kWhite, kShadow, true);
  emblem.TextCentred({0, 185, 441, 215}, "～セイランタン～", 26, kGold, kShadow);
  // Colours at x 122 and mask at 122 + 441 = 563. The emblem starts right after the two 61-wide
  // cells of the cursor parts.
  a.PutSprite(emblem, 122, 1062, 563, 1062);
  // Cursor parts, 61 x 55 each: a blossom and its glow.
  Art part(61, 55, 0, 0);
  part.Blossom(30, 27, 22, kPink);
  part.Ellipse(30, 27, 7, 7, kGold);
  a.PutSprite(part, 0, 1062, 61, 1062);
  Art glow(61, 55, 0, 0);
  glow.Ellipse(30, 27, 28, 24, kWhite, 90);
  glow.Ring(30, 27, 24, 3, kGold, 200);
  a.PutSprite(glow, 0, 1172, 61, 1172);
}

void MsgBox(Art& a) {
  a.Fill({0, 0, 800, 560}, kNavy);
  Art box(400, 200, 0, 0);
  box.RoundRectVGradient({2, 2, 398, 198}, 18, Rgb(60, 70, 140), Rgb(20, 26, 70), 235);
  box.RoundFrame({2, 2, 398, 198}, 18, 3, Rgb(180, 200, 255));
  box.Blossom(30, 30, 14, kPink, 200);
  // The unlit buttons inside the box.
  Button(box, {82, 117, 186, 153}, "はい", Look::kNormal, 20);
  Button(box, {215, 117, 319, 153}, "いいえ", Look::kNormal, 20);
  // The box takes x 0 to 400 for its colours and 400 to 800 for its mask, down to y 200, so
  // everything else on this sheet starts at y 200 or lower.
  a.PutSprite(box, 0, 0, 400, 0);
  // Question rows, 360 x 40, by the y where the screens read them.
  const std::pair<int, const char*> rows[] = {
      {200, "タイトル画面に戻りますか？"}, {240, "回想を終えてタイトルに戻りますか？"},
      {280, "ゲームを終了しますか？"},   {320, "設定を初期状態に戻しますか？"},
      {360, "全てのデータを消去しますか？"}, {400, "上書きしてもよろしいですか？"},
      {440, "このデータを削除しますか？"},  {480, "このデータをロードしますか？"},
      {520, "全てのセーブデータを削除しますか？"}};
  // A row lands at (333, 296), that is (21, 56) in the box: it carries the
  // box's own colours there so it sits in the box without a seam.
  const Art behind = box.Crop({21, 56, 381, 96});
  for (auto [y, text] : rows) {
    a.Fill({0, y, 360, y + 40}, Rgb(20, 26, 70));
    a.Paste(behind, 0, y);
    // Text wider than 350 at size 22 would touch the ends of the 360-wide row, so it drops to size
    // 18.
    a.TextCentred({0, y, 360, y + 40}, text, Art::TextWidth(text, 22) > 350 ? 18 : 22, kWhite, kShadow);
  }
  // Lit buttons. The title menu reads them 136 wide at (360, 200) and
  // (496, 200); the other screens 104 wide at (464, 200) and (464, 236).
  Button(a, {362, 200, 462, 236}, "はい", Look::kLit, 20);
  // The two layouts share pixels: this 104-wide cell runs from 464 to 568 and crosses x 496, where
  // the second 136-wide cell begins. Moving or widening one of these buttons changes both layouts.
  Button(a, {464, 200, 568, 236}, "はい", Look::kLit, 20);
  Button(a, {568, 200, 632, 236}, "え", Look::kLit, 20);
  Button(a, {464, 236, 568, 272}, "いいえ", Look::kLit, 20);
}

// Left edges of the seven bar buttons; kSubmenuLabels runs in the same order. The four lower
// buttons use kLowerX for their place on the strip, while their separate cells are packed by
// kLowerW alone.
const int kSubmenuX[7] = {565, 627, 687, 755, 830, 896, 953};
const char* const kSubmenuLabels[7] = {"セーブ", "ロード", "チャート", "設定", "音量", "タイトル", "終了"};
const int kLowerX[4] = {833, 874, 917, 972};
const int kLowerW[4] = {40, 40, 48, 40};
const char* const kLowerLabels[4] = {"SKIP", "AUTO", "VOICE", "LOG"};

void Submenu(Art& a) {
  // Top bar.
  a.VGradient({0, 0, 1024, 40}, Rgb(36, 44, 96), Rgb(14, 18, 44));
  a.Line(0, 39, 1024, 39, 2, kGold, 180);
  a.Text(14, 9, "青嵐譚", 22, kWhite, kShadow, true);
  // Each button appears at its place in the bar and again as a hover cell of the same 56 x 22 size
  // at y 214. Button 3 is at x 755 in the bar, and its hover cell is at 56 * 3 = 168.
  for (int i = 0; i < 7; ++i) {
    Button(a, {kSubmenuX[i], 9, kSubmenuX[i] + 56, 31}, kSubmenuLabels[i], Look::kNormal, 12);
    Button(a, {56 * i, 214, 56 * i + 56, 236}, kSubmenuLabels[i], Look::kHover, 12);
  }
  for (int i = 0; i < 3; ++i) Button(a, {56 * i, 236, 56 * i + 56, 258}, kSubmenuLabels[i], Look::kDisabled, 12);
  // Message window strip, drawn at (0, 616).
  Box strip{0, 40, 1024, 192};
  // The strip is 152 high, which from y 616 reaches exactly to 768.
  a.VGradient(strip, Rgb(20, 28, 70), Rgb(8, 12, 34));
  a.RoundFrame({4, 44, 1020, 188}, 10, 2, Rgb(150, 170, 230));
  a.Line(20, 72, 300, 72, 1, kGold, 160);
  for (int i = 0; i < 4; ++i) {
    const int x = kLowerX[i] - 0, w = kLowerW[i];
    Button(a, {x, 40 + 11, x + w, 40 + 31}, kLowerLabels[i], Look::kNormal, 10);
  }
  // The four lower buttons, normal and hovered, and the two lamps.
  int x = 0;
  for (int i = 0; i < 4; ++i) {
    Button(a, {x, 258, x + kLowerW[i], 278}, kLowerLabels[i], Look::kNormal, 10);
    Button(a, {x, 278, x + kLowerW[i], 298}, kLowerLabels[i], Look::kHover, 10);
    x += kLowerW[i];
  }
  Button(a, {0, 298, 40, 318}, "SKIP", Look::kSelected, 10);
  Button(a, {40, 298, 80, 318}, "AUTO", Look::kSelected, 10);
}

void Backlog(Art& a) {
  // From left to right the top 768 rows hold the page colours, three 48-wide columns for the
  // scroll buttons, and from x 1168 the page mask. The small pieces sit in the 38 rows below.
  a.Fill({0, 0, 2192, 806}, 0);
  // Page background and its mask: a dark veil the game shows through.
  Art page(1024, 768, 0, 0);
  page.VGradient({0, 0, 1024, 768}, Rgb(10, 16, 50), Rgb(20, 30, 80), 200);
  page.TextCentred({0, 30, 1024, 80}, "バックログ", 30, kWhite, kShadow, true);
  for (int r = 0; r < 4; ++r) page.Line(40, 90 + 160 * r, 930, 90 + 160 * r, 1, kSky, 200);
  a.PutSprite(page, 0, 0, 1168, 0);
  // Scroll bar: four buttons of 80, the lit state is the same picture through a stronger mask.
  const char* arrows[4] = {"▲▲", "▲", "▼", "▼▼"};
  for (int i = 0; i < 4; ++i) {
    Art b(48, 80, 0, 0);
    b.RoundRectVGradient({2, 2, 46, 78}, 8, Rgb(80, 100, 180), Rgb(30, 40, 100));
    b.RoundFrame({2, 2, 46, 78}, 8, 1.5, Rgb(190, 210, 255));
    b.TextCentred({0, 0, 48, 80}, arrows[i], 14, kWhite);
    // PutSprite writes the full mask at x 1072; the loop then replaces it with the faint one and
    // puts the full mask at 1120. The loop has to come second, or the normal state would look lit.
    a.PutSprite(b, 1024, 168 + 80 * i, 1072, 168 + 80 * i);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 48; ++x) {
        // Multiplying by 0x010101 below copies one 8-bit value into all three channels: alpha 255
        // becomes 160, stored as the grey A0A0A0.
        const int m = b.AlphaAt(x, y) * 160 / 255;  // normal: faint
        a.Set(1072 + x, 168 + 80 * i + y, uint32_t(m) * 0x010101u);
        a.Set(1120 + x, 168 + 80 * i + y, uint32_t(b.AlphaAt(x, y)) * 0x010101u);
      }
  }
  // Voice icon with normal and lit masks, the close button likewise.
  Art icon(16, 16, 0, 0);
  icon.Ellipse(8, 8, 7, 7, kGold);
  icon.Polygon({{5, 4}, {12, 8}, {5, 12}}, kInk);
  // The order here is colours at x 0, faint mask at 16, full mask at 32.
  a.PutSprite(icon, 0, 768, 32, 768);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) a.Set(16 + x, 768 + y, uint32_t(icon.AlphaAt(x, y) * 150 / 255) * 0x010101u);
  Art close(88, 38, 0, 0);
  Button(close, {1, 1, 87, 37}, "閉じる", Look::kNormal, 18);
  // The close button is laid out the other way round: full mask at 48, faint mask at 136, colours
  // at 224, each 88 wide.
  a.PutSprite(close, 224, 768, 48, 768);
  for (int y = 0; y < 38; ++y)
    for (int x = 0; x < 88; ++x) a.Set(136 + x, 768 + y, uint32_t(close.AlphaAt(x, y) * 170 / 255) * 0x010101u);
}

void Select(Art& a) {
  a.Fill({0, 0, 1024, 420}, 0);
  for (int lit = 0; lit < 2; ++lit) {
    const int y0 = 140 * lit;
    a.HGradient({0, y0, 1024, y0 + 140}, lit ? Rgb(250, 190, 90) : Rgb(40, 60, 140),
                lit ? Rgb(255, 240, 180) : Rgb(90, 120, 200));
    a.Line(112, y0 + 44, 912, y0 + 44, 2, lit ? kWhite : kGold, 220);
    a.Line(112, y0 + 96, 912, y0 + 96, 2, lit ? kWhite : kGold, 220);
    a.Blossom(130, y0 + 70, 14, kPink);
    a.Blossom(894, y0 + 70, 14, kPink);
  }
  // The mask: a band that fades out toward both ends.
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 1024; ++x) {
      // Rows 40 to 100 get the full weight, which then falls to zero over 15 more rows. Sideways
      // the weight is full up to 384 from the centre and falls to nearly zero at the ends. At x
      // 959, y 70 it is 0.504, stored as 108. The highest value is 215, so the band stays slightly
      // see-through.
      const double dx = std::fabs(x - 511.5) / 512.0, dy = std::fabs(y - 70) / 30.0;
      double m = (dy <= 1 ? 1.0 : std::max(0.0, 1.0 - (dy - 1) * 2)) * std::clamp((1.0 - dx) * 4.0, 0.0, 1.0);
      a.Set(x, 280 + y, uint32_t(std::lround(m * 215)) * 0x010101u);
    }
}

void Cursor(Art& a) {
  a.Fill({0, 0, 204, 20}, 0);
  for (int f = 0; f < 6; ++f) {
    Art c(17, 20, 0, 0);
    // Steps of 60 degrees: the six frames cover one full bob, so frame 5 leads back to frame 0.
    // The masks start at 102 = 6 * 17 with the same spacing.
    const double bob = 3 * std::sin(f * M_PI / 3);
    c.Polygon({{2, 5 + bob}, {15, 5 + bob}, {8.5, 15 + bob}}, kGold);
    c.Blossom(8.5, 4 + bob, 3, kPink);
    a.PutSprite(c, 17 * f, 0, 102 + 17 * f, 0);
  }
}

void Volume(Art& a) {
  a.Fill({0, 0, 512, 64}, 0xFF00FF);
  Panel(a, {0, 0, 112, 64}, 255);
  a.TextCentred({0, 0, 112, 64}, "音量", 24, kWhite);
  a.HGradient({112, 8, 512, 24}, kSky, kGold);
  a.HGradient({112, 40, 512, 56}, kSky, kPink);
}

void Icon(Art& a, int n) {
  a.Fill({0, 0, 52, 26}, 0);
  Art i(26, 26, 0, 0);
  static const uint32_t colours[] = {kPink, kGold, kSky, Rgb(120, 200, 255), Rgb(255, 150, 60),
                                     Rgb(230, 230, 160), Rgb(120, 200, 120), kPink, Rgb(255, 90, 90), kPale};
  // Colour repeats every ten numbers and shape every five, so only the printed number tells icon 2
  // from icon 12.
  const uint32_t c = colours[n % 10];
  switch (n % 5) {
    case 0: i.Ellipse(9, 10, 6, 6, c), i.Ellipse(17, 10, 6, 6, c), i.Polygon({{3.5, 12}, {22.5, 12}, {13, 23}}, c); break;
    case 1: i.Polygon({{13, 1}, {16, 10}, {25, 10}, {18, 16}, {21, 25}, {13, 19}, {5, 25}, {8, 16}, {1, 10}, {10, 10}}, c); break;
    case 2: i.Ellipse(9, 19, 6, 5, c), i.Line(14, 19, 14, 4, 3, c), i.Line(14, 4, 21, 8, 3, c); break;
    case 3: i.Ellipse(13, 13, 11, 11, c), i.Ellipse(17, 10, 9, 9, 0, 0); break;
    default: i.Blossom(13, 13, 12, c); break;
  }
  i.TextCentred({0, 0, 26, 26}, std::to_string(n), 10, kInk);
  a.PutSprite(i, 0, 0, 26, 0);
}

void Snow(Art& a) {
  a.Fill({0, 0, 32, 32}, 0);
  for (int k = 0; k < 2; ++k) {
    Art f(16, 16, 0, 0);
    const double r = k == 0 ? 6.5 : 4.5;
    f.Ellipse(8, 8, r, r, kWhite, 200);
    f.Ellipse(8, 8, r / 2, r / 2, kWhite);
    // Unlike most sheets here, the colours are on the right at x 16 and the mask on the left at 0.
    a.PutSprite(f, 16, 16 * k, 0, 16 * k);
  }
}

void Petals(Art& a, int size) {
  a.Fill({0, 0, a.Width(), a.Height()}, 0);
  for (int f = 0; f < 14; ++f) {
    Art p(size, size, 0, 0);
    // Fourteen frames of 1/14 turn each make one full turn. The petal's height also shrinks with
    // the cosine, to about 0.53 of its full value at frame 3, which looks like tumbling.
    const double ang = f * M_PI / 7, c = size / 2.0;
    const double rx = size * 0.42, ry = size * 0.22 * (0.4 + 0.6 * std::fabs(std::cos(ang)));
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k < 24; ++k) {
      const double t = k * 2 * M_PI / 24;
      // The outline is an ellipse of 24 points with one end narrower: the factor is 0.7 at t = 0
      // and 1.3 on the opposite side. The line below then turns each point by ang around the
      // cell's centre.
      const double x = rx * std::cos(t), y = ry * std::sin(t) * (1 - 0.3 * std::cos(t));
      pts.push_back({c + x * std::cos(ang) - y * std::sin(ang), c + x * std::sin(ang) + y * std::cos(ang)});
    }
    p.Polygon(pts, Mix(kPink, kWhite, 0.2));
    // Frames run along x, each with its mask directly below; a 24-pixel petal makes a sheet of 336
    // x 48.
    a.PutSprite(p, size * f, 0, size * f, size);
  }
}

void EnvAlpha(Art& a) {
  // White where the scene stands in front of rain and petals: eaves and a tree.
  a.Fill({0, 0, 1024, 768}, 0);
  a.Polygon({{0, 0}, {1024, 0}, {1024, 70}, {512, 110}, {0, 70}}, kWhite);
  a.Fill({60, 110, 120, 616}, kWhite);
  a.Ellipse(90, 160, 110, 90, kWhite);
}

void Rule(Art& a, bool clock) {
  // The blue channel orders the wipe, 0 first, 31 last.
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      double t;
      if (clock) {
        // The angle is zero straight up and grows clockwise, and adding pi moves the start to
        // straight down. The sweep therefore runs from the bottom through left (0.25), top (0.5)
        // and right (0.75) back to the bottom.
        t = (std::atan2(x - 512.0, -(y - 384.0)) + M_PI) / (2 * M_PI);
      } else {
        t = std::hypot(x - 512.0, y - 384.0) / std::hypot(512.0, 384.0);
      }
      // t reaches 1 at the corner (0, 0) for the circle and straight below the centre for the
      // clock. There int(t * 32) is 32, and the clamp brings it back to 31.
      const int v = std::clamp(int(t * 32), 0, 31);
      // Blue alone carries the step number itself. Red and green hold it times eight, at most 248,
      // which makes the pattern visible to the eye.
      a.Set(x, y, Rgb(v * 8, v * 8, v));
    }
}

const char* const kTrackTitles[16] = {"風の社",   "朝の通学路", "川べりの午後", "ひだまり",   "すれ違う想い",
                                      "夕暮れの街", "青嵐",       "祭囃子",       "月の下で",   "雨音",
                                      "追憶",       "ふたりの約束", "星降る夜",     "決意",       "別れの歌",
                                      "はるかな空"};

void MusicRoom(Art& a) {
  a.Fill({0, 0, 1248, 1856}, kNavy);
  Backdrop(a, {0, 0, 1024, 768}, Rgb(30, 20, 70), Rgb(90, 70, 150), 11);
  Title(a, 40, 20, "音楽鑑賞");
  // One row of the track list, shared by the three looks, so the text stays in the same spot when
  // a hover or selected cell is laid over the normal row. Only the selected look adds the playing
  // mark at the right.
  auto tile = [&](Box b, int i, Look look) {
    Button(a, b, "", look);
    a.Text(b.l + 20, b.t + 18, (i < 9 ? "0" : "") + std::to_string(i + 1), 26,
           look == Look::kNormal ? kGold : kInk, Art::kNoShadow, true);
    a.Text(b.l + 80, b.t + 18, kTrackTitles[i], 26, look == Look::kNormal ? kWhite : kInk);
    if (look == Look::kSelected) a.Text(b.r - 80, b.t + 20, "♪再生中", 20, kWhite);
  };
  for (int i = 0; i < 16; ++i) {
    // Seven tracks go left and nine right. Index 7 gives 74 * 7 - 424 = 94, the same top as index
    // 0.
    const int x = i < 7 ? 82 : 526, y = i < 7 ? 94 + 74 * i : 74 * i - 424;
    tile({x, y, x + 416, y + 64}, i, Look::kNormal);
    // The two state columns are 416 wide and hold 64 rows of pixels per track from y 832, so
    // sixteen tracks end at 1856, the height of the sheet.
    tile({416, 832 + 64 * i, 832, 896 + 64 * i}, i, Look::kHover);
    tile({832, 832 + 64 * i, 1248, 896 + 64 * i}, i, Look::kSelected);
  }
  Button(a, {29, 710, 101, 742}, "戻る", Look::kNormal, 18);
  Button(a, {72, 800, 144, 832}, "戻る", Look::kHover, 18);
  Button(a, {796, 13, 1004, 45}, "停止", Look::kNormal, 20);
  Button(a, {208, 768, 416, 800}, "停止", Look::kHover, 20);
}

void SaveLoad(Art& a, bool load) {
  a.Fill({0, 0, 1024, 1028}, kNavy);
  Backdrop(a, {0, 0, 1024, 768}, load ? Rgb(20, 50, 80) : Rgb(60, 30, 70), load ? Rgb(80, 140, 180) : Rgb(160, 90, 140), load ? 3 : 4);
  Title(a, 40, 20, load ? "ロード" : "セーブ");
  Panel(a, {30, 84, 352, 132}, 160);
  Panel(a, {26, 146, 214, 592}, 170);
  Panel(a, {215, 149, 995, 737}, 120);
  for (int r = 0; r < 10; ++r) {
    a.Line(36, 174 + 44 * r + 22, 206, 174 + 44 * r + 22, 1, kSky, 120);
    a.Fill({160, 174 + 44 * r, 216, 188 + 44 * r}, Rgb(120, 40, 60));
    a.TextCentred({160, 174 + 44 * r, 216, 188 + 44 * r}, "削除", 12, kWhite);
  }
  // On the screen the page buttons run along x, 48 apart; their hover and selected cells are
  // stacked along y, 26 apart, in two columns at 40 and 72.
  for (int p = 0; p < 10; ++p) {
    Button(a, {508 + 48 * p, 96, 540 + 48 * p, 122}, std::to_string(p + 1), Look::kNormal, 14);
    Button(a, {40, 768 + 26 * p, 72, 794 + 26 * p}, std::to_string(p + 1), Look::kHover, 14);
    Button(a, {72, 768 + 26 * p, 104, 794 + 26 * p}, std::to_string(p + 1), Look::kSelected, 14);
  }
  const char* other = load ? "セーブへ" : "ロードへ";
  Button(a, {814, 13, 1006, 45}, other, Look::kNormal, 20);
  Button(a, {296, 800, 488, 832}, other, Look::kHover, 20);
  Button(a, {488, 800, 680, 832}, "セーブへ", Look::kDisabled, 20);
  Button(a, {593, 13, 785, 45}, "全て削除", Look::kNormal, 20);
  Button(a, {312, 768, 520, 800}, "全て削除", Look::kHover, 20);
  Button(a, {29, 710, 101, 742}, "戻る", Look::kNormal, 18);
  Button(a, {176, 832, 248, 864}, "戻る", Look::kHover, 18);
  // Glyph masks 8 x 16 at y = 16 c for the digits, and the ink block.
  a.Fill({0, 768, 8, 944}, 0);
  // y is 16 times the character code, so the code alone finds a glyph: '0' is 48 and lands at 768,
  // '9' is 57 and lands at 912. The ink block follows at 928.
  for (int d = 0; d < 10; ++d) a.Text(0, 16 * ('0' + d), std::to_string(d), 16, kWhite);
  a.Fill({0, 928, 8, 944}, kGold);
  a.Fill({104, 864, 232, 880}, Rgb(20, 26, 60));
  a.TextCentred({104, 864, 232, 880}, "―― NO DATA ――", 14, Rgb(150, 160, 190));
  a.Fill({160, 880, 216, 894}, Rgb(240, 90, 110));
  a.TextCentred({160, 880, 216, 894}, "削除", 12, kWhite);
  Art hl(128, 18, 0, 0);
  hl.RoundRect({0, 0, 128, 18}, 4, kGold, 140);
  a.PutSprite(hl, 104, 894, 232, 894);
}

void NoThumbnail(Art& a) {
  a.VGradient({0, 0, 768, 576}, Rgb(40, 44, 70), Rgb(20, 22, 40));
  a.Ring(384, 260, 80, 4, kSky);
  a.TextCentred({0, 380, 768, 420}, "NO IMAGE", 36, kSky);
}

// Scene numbers 1..4 are the story's scenes, named as its save titles name them.
const char* const kCaptions[6] = {"第一話　春の社", "第二話　雨の町", "第三話　雪の夜",
                                  "終話　終わりの朝", "第五話　青い嵐", "第六話　はるかな空"};

void Caption(Art& a, int n) {
  a.HGradient({0, 0, 304, 40}, Rgb(40, 50, 110), Rgb(14, 18, 44));
  a.Line(0, 38, 304, 38, 2, kGold);
  // n counts from 1 and must not be 0. After 6 the titles start over, so n = 7 gives the first
  // again.
  a.Text(10, 8, kCaptions[(n - 1) % 6], 22, kWhite, kShadow);
}

// ---- Map ---------------------------------------------------------------------

struct MapArea {
  // x, y, w and h place the area on the 1024 x 768 map; mask_x and mask_y say where its mask of
  // the same w x h lies on the map sheet.
  int x, y, w, h, mask_x, mask_y;
};
// The index plus one is the number that PaintMapArea writes, so the order matters. The masks are
// packed in two columns. The one at x 0 runs 968 + 211 = 1179, + 132 = 1311, + 208 = 1519, + 185 =
// 1704, + 166 = 1870, where the next block of the sheet begins, so a taller area there means
// moving what follows.
const MapArea kMapAreas[12] = {
    {372, 212, 337, 211, 0, 968},  {58, 324, 198, 144, 337, 968},  {5, 458, 304, 208, 0, 1311},
    {102, 368, 304, 132, 0, 1179}, {463, 266, 293, 185, 0, 1519},  {248, 239, 172, 87, 337, 1248},
    {211, 167, 108, 109, 337, 1460}, {841, 143, 183, 136, 337, 1112}, {597, 120, 111, 57, 337, 1403},
    {696, 144, 34, 26, 337, 1689}, {773, 228, 88, 47, 337, 1642},  {0, 186, 287, 166, 0, 1704}};

const char* const kPlaceNames[21] = {"神社", "鳥居", "参道", "商店街", "茶屋", "川原", "橋", "土手",
                                     "広場", "学校", "図書館", "駅", "公園", "丘", "灯台", "港",
                                     "市場", "森", "湖", "寺", "山道"};
const char* const kMapCharacterNames[20] = {"葵", "楓", "空", "雛", "蓮", "雪", "澪", "凛", "煌", "凪",
                                            "桜", "翼", "星", "三姉妹", "暁", "霞", "紫苑", "千鶴", "巴", "朔"};

// The masks on the map sheet and the numbered area map both come from this one ellipse, so the
// highlight and the area agree.
void AreaShape(Art& m, const MapArea& ar, double ox, double oy, uint32_t colour) {
  m.Ellipse(ox + ar.w / 2.0, oy + ar.h / 2.0, ar.w / 2.0, ar.h / 2.0, colour);
}

void Map(Art& a, int slot) {
  // slot indexes these three-entry arrays directly, so it must be 0, 1 or 2, for morning, evening
  // or night.
  const uint32_t top[3] = {Rgb(150, 200, 250), Rgb(250, 170, 120), Rgb(20, 30, 80)};
  const uint32_t ground[3] = {Rgb(150, 200, 130), Rgb(190, 150, 110), Rgb(50, 70, 80)};
  a.Fill({0, 0, 1024, 4039}, kNavy);
  a.VGradient({0, 0, 1024, 200}, top[slot], ground[slot]);
  a.Fill({0, 200, 1024, 768}, ground[slot]);
  a.Polygon({{0, 600}, {1024, 420}, {1024, 480}, {0, 680}}, Mix(Rgb(70, 130, 200), top[slot], 0.3));
  for (const MapArea& ar : kMapAreas) {
    a.RoundRect({ar.x + ar.w / 6, ar.y + ar.h / 6, ar.x + ar.w * 5 / 6, ar.y + ar.h * 5 / 6}, 12,
                Scale(ground[slot], 0.8), 200);
  }
  for (int p = 0; p < 21; ++p) {
    // Products and remainders scatter the 21 places in a fixed pattern without a generator: p = 6
    // gives x = 40 + 1038 % 940 = 138 and y = 230 + 582 % 380 = 432.
    const int x = 40 + (p * 173) % 940, y = 230 + (p * 97) % 380;
    a.Fill({x, y, x + 26, y + 18}, Scale(ground[slot], 0.55));
    a.Polygon({{x - 4.0, double(y)}, {x + 30.0, double(y)}, {x + 13.0, y - 12.0}}, Rgb(160, 60, 50));
  }
  a.Text(30, 20, "青嵐の町", 30, kWhite, kShadow, true);
  const char* slots[3] = {"朝", "夕方", "夜"};
  a.Text(800, 690, slots[slot], 24, kWhite, kShadow);
  // Buttons at (41 id - 1191, 34) and their lit images at (36 id - 763, 1870).
  const char* labels[7] = {"保存", "読込", "", "設定", "音量", "戻る", "終了"};
  for (int id = 37; id <= 43; ++id) {
    // Number 39 has no button; labels keeps an empty entry for it so that id - 37 still fits. For
    // id 37 the button is at x 326 and its lit image at 569.
    if (id == 39) continue;
    Button(a, {41 * id - 1191, 34, 41 * id - 1155, 51}, labels[id - 37], Look::kNormal, 10);
    Button(a, {36 * id - 763, 1870, 36 * id - 727, 1887}, labels[id - 37], Look::kHover, 10);
  }
  Button(a, {10, 682, 205, 758}, "誰にも会わない", Look::kNormal, 20);
  Button(a, {0, 1954, 152, 1994}, "誰にも会わない", Look::kHover, 16);
  // Scratch strip; the plain plate and its mask; the place bar's mask.
  a.Fill({0, 768, 1024, 968}, 0);
  Art bar_mask(569, 42, 0, 0);
  bar_mask.RoundRect({0, 0, 569, 42}, 6, kWhite);
  a.PutSprite(bar_mask, 0, 894, 0, 810);
  // PutSprite wrote colours at y 894 and the mask at 810. Only the mask is wanted, so the colour
  // copy is cleared again.
  a.Fill({0, 894, 569, 936}, 0);
  Art plate(221, 32, 0, 0);
  plate.RoundRectVGradient({0, 0, 221, 32}, 6, Rgb(60, 70, 140), Rgb(20, 26, 70));
  plate.TextCentred({0, 0, 221, 32}, "行き先を選んでください", 14, kWhite);
  a.PutSprite(plate, 0, 768, 0, 800);
  // Highlight block and the masks of the twelve areas.
  a.Fill({535, 968, 872, 1179}, Rgb(255, 250, 200));
  // The block filled above is 337 x 211, the size of the largest area, so it can back any of the
  // masks. It starts at x 535, where the widest mask of the second column ends (337 + 198). The
  // masks reach at most 120 of 255, so a highlight only tints the map.
  for (const MapArea& ar : kMapAreas) {
    Art m(ar.w, ar.h, 0, 0);
    AreaShape(m, ar, 0, 0, kWhite);
    for (int y = 0; y < ar.h; ++y)
      for (int x = 0; x < ar.w; ++x)
        a.Set(ar.mask_x + x, ar.mask_y + y, uint32_t(m.AlphaAt(x, y) * 120 / 255) * 0x010101u);
  }
  // Place bar material and time-of-day indicators, counter cells.
  a.HGradient({0, 1870, 569, 1954}, Rgb(40, 50, 110), Rgb(14, 18, 44));
  a.Fill({569, 1887, 1024, 1994}, kNavy);
  for (int t = 0; t < 3; ++t) {
    const double cx = 589 + 40 * t, cy = 1907;
    if (t == 0) a.Ellipse(cx, cy, 14, 14, kGold);
    if (t == 1) a.Ellipse(cx, cy, 14, 14, Rgb(250, 130, 80));
    // The crescent is a pale disc with a navy one over it, so it depends on the navy fill above.
    if (t == 2) a.Ellipse(cx, cy, 14, 14, kPale), a.Ellipse(cx + 6, cy - 4, 12, 12, kNavy);
  }
  for (int t = -1; t <= 10; ++t) {
    // Cells run right to left: t = 0 puts 9 at x 929 and t = 9 puts 0 at 569. t = -1 adds 10 at
    // 969, and t = 10, at 529, is held at 0 by the max.
    const int x = 929 - 40 * t;
    if (x < 529 || x + 40 > 1024) continue;
    Button(a, {x + 1, 1928, x + 39, 1978}, std::to_string(std::max(0, 9 - t)), Look::kNormal, 26);
  }
  // Name plate material, place titles, tags, cards, the marker.
  a.HGradient({0, 1994, 1024, 2058}, Rgb(50, 60, 130), Rgb(20, 24, 60));
  a.Fill({0, 2058, 1024, 3169}, kNavy);
  for (int p = 1; p <= 21; ++p) {
    Box title{0, 2058 + 29 * (p - 1), 200, 2087 + 29 * (p - 1)};
    a.HGradient(title, Rgb(60, 70, 140), kNavy);
    a.Text(8, title.t + 4, kPlaceNames[p - 1], 20, kWhite);
    if (p <= 21 && 2058 + 28 * p <= 2646) {
      Button(a, {200, 2058 + 28 * (p - 1), 250, 2086 + 28 * (p - 1)}, kPlaceNames[p - 1], Look::kNormal, 11);
    }
    // Cards fill columns of seven: place 8 is at (450, 2058) and place 21 at (650, 2736). The last
    // row ends at 2849, where the name strips begin.
    const int cx = 250 + 200 * ((p - 1) / 7), cy = 2058 + 113 * ((p - 1) % 7);
    Art card(200, 113);
    Scene(card, (p - 1) % 5, unsigned(p));
    card.Fill({0, 85, 200, 113}, kNavy, 180);
    card.Text(8, 88, kPlaceNames[p - 1], 20, kWhite);
    a.Paste(card, cx, cy);
  }
  Art marker(50, 28, 0, 0);
  marker.RoundFrame({1, 1, 49, 27}, 6, 3, Rgb(255, 80, 80));
  a.PutKeyed(marker, 200, 2646);
  // Name strips (keyed), the stamp and its mask.
  a.Fill({0, 2849, 636, 3169}, 0xFF00FF);
  for (int c = 1; c <= 20; ++c) {
    Art s(318, 32, 0, 0);
    const std::string n = kMapCharacterNames[c - 1];
    s.Text(318 - 12 - Art::TextWidth(n, 24, true), 4, n, 24, kWhite, kShadow, true);
    a.PutKeyed(s, 318 * ((c - 1) / 10), 2849 + 32 * ((c - 1) % 10));
  }
  Art stamp(190, 190, 0, 0);
  stamp.Ring(95, 95, 80, 10, Rgb(220, 40, 40));
  stamp.TextCentred({0, 0, 190, 190}, "決定", 56, Rgb(220, 40, 40), Art::kNoShadow, true);
  a.PutSprite(stamp, 636, 2849, 826, 2849);
  // Icons, large sprites and cards of the twenty characters.
  a.Fill({0, 3169, 1024, 4039}, kNavy);
  // Draws as many heads as the box is squares wide: a 96 x 32 box gets three, for who c, c + 1 and
  // c + 2. Each head comes from a figure three box heights tall, of which only the top square is
  // kept.
  auto face = [&](Box b, int c) {
    Art f(b.W(), b.H(), 0, 0);
    const int n = b.W() / b.H();
    for (int k = 0; k < n; ++k) {
      f.Ellipse(b.H() * (k + 0.5), b.H() * 0.5, b.H() * 0.45, b.H() * 0.45, kWhite);
      Art head(b.H(), b.H() * 3, 0, 0);
      Figure(head, b.H() / 2.0, b.H() * 0.08, b.H() * 3.0, c + k, 0);
      f.Paste(head.Crop({0, 0, b.H(), b.H()}), b.H() * k, 0);
    }
    a.Paste(f, b.l, b.t);
  };
  // Icons come in two sizes, 32 high from y 3169 and 64 high from y 3233. Entry 13 has two heads,
  // entry 14 three and entries 15 to 20 two each, so their boxes are wider and drawn separately
  // below.
  for (int c = 1; c <= 12; ++c) {
    face({32 * (c - 1), 3169, 32 * c, 3201}, c - 1);
    face({64 * (c - 1), 3233, 64 * c, 3297}, c - 1);
  }
  face({384, 3169, 448, 3201}, 12);
  face({0, 3201, 96, 3233}, 13);
  face({768, 3233, 896, 3297}, 12);
  face({0, 3297, 192, 3361}, 13);
  for (int c = 15; c <= 20; ++c) {
    face({96 + 64 * (c - 15), 3201, 160 + 64 * (c - 15), 3233}, c - 1);
    face({192 + 128 * (c - 15), 3297, 320 + 128 * (c - 15), 3361}, c - 1);
  }
  for (int c = 1; c <= 12; ++c)
    for (int v = 0; v < 3; ++v) {
      Art card(80, 113, 0, 0);
      card.RoundRect({0, 0, 80, 113}, 8, Rgb(236, 230, 250));
      Art fig(80, 240, 0, 0);
      Figure(fig, 40, 4, 236, c - 1, v);
      card.Paste(fig.Crop({0, 0, 80, 113}), 0, 0);
      card.RoundFrame({0, 0, 80, 113}, 8, 2, kGold);
      // A card is 80 wide with its mask 80 to the right, so a pose takes 160 and a character 480.
      // Six characters stack in a column: c = 8 with v = 2 goes to (800, 3474), its mask to x 880.
      // The last row ends at 4039, the height of the sheet.
      a.PutSprite(card, 160 * v + 480 * ((c - 1) / 6), 3361 + 113 * ((c - 1) % 6),
                  160 * v + 480 * ((c - 1) / 6) + 80, 3361 + 113 * ((c - 1) % 6));
    }
}

// Paints the area map: the green channel of a pixel holds the number of its area, 1 to 12, and 0
// means none. Where areas overlap, the later one in kMapAreas wins. Coverage is cut at 128 because
// a blended edge would give numbers that belong to other areas.
void PaintMapArea(Art& a) {
  a.Fill({0, 0, 1024, 768}, 0);
  for (int k = 0; k < 12; ++k) {
    const struct MapArea& ar = kMapAreas[k];
    Art m(ar.w, ar.h, 0, 0);
    AreaShape(m, ar, 0, 0, kWhite);
    for (int y = 0; y < ar.h; ++y)
      for (int x = 0; x < ar.w; ++x)
        if (m.AlphaAt(x, y) >= 128) a.Set(ar.x + x, ar.y + y, uint32_t(k + 1) << 8);
  }
}

// ---- Gallery, sound, configuration, flow chart ------------------------------

void Gallery(Art& a) {
  a.Fill({0, 0, 1024, 1252}, 0);
  Backdrop(a, {0, 0, 1024, 768}, Rgb(30, 24, 60), Rgb(100, 80, 140), 5);
  Title(a, 40, 20, "ＣＧ鑑賞");
  const char* tabs[7] = {"すべて", "第一話", "第二話", "第三話", "第四話", "第五話", "終話"};
  // On the screen the tabs are 35 apart; the state cells are packed at their own height of 26,
  // hover in the column at 176 and selected at 312.
  for (int t = 0; t < 7; ++t) {
    Button(a, {56, 194 + 35 * t, 192, 220 + 35 * t}, tabs[t], Look::kNormal, 16);
    Button(a, {312, 768 + 26 * t, 448, 794 + 26 * t}, tabs[t], Look::kSelected, 16);
    Button(a, {176, 768 + 26 * t, 312, 794 + 26 * t}, tabs[t], Look::kHover, 16);
  }
  for (int s = 0; s < 12; ++s) {
    const int x = 234 + 250 * (s % 3), y = 90 + 145 * (s / 3);
    a.RoundFrame({x - 3, y - 3, x + 243, y + 138}, 4, 2, Rgb(120, 130, 180), 200);
  }
  Panel(a, {40, 440, 200, 530}, 160);
  a.Text(56, 448, "達成率", 18, kWhite);
  a.Text(150, 478, "％", 22, kWhite);
  a.Text(600, 693, "／", 24, kWhite);
  Button(a, {413, 689, 525, 721}, "前へ", Look::kNormal, 18);
  Button(a, {152, 950, 264, 982}, "前へ", Look::kHover, 18);
  Button(a, {683, 689, 795, 721}, "次へ", Look::kNormal, 18);
  Button(a, {152, 982, 264, 1014}, "次へ", Look::kHover, 18);
  Button(a, {29, 710, 101, 742}, "戻る", Look::kNormal, 18);
  Button(a, {112, 1014, 184, 1046}, "戻る", Look::kHover, 18);
  // Not seen and the hover frame, with their masks.
  Art unseen(240, 135, 0, 0);
  unseen.RoundRectVGradient({0, 0, 240, 135}, 6, Rgb(50, 50, 80), Rgb(30, 30, 50));
  unseen.TextCentred({0, 0, 240, 135}, "？", 48, Rgb(120, 120, 160));
  a.PutSprite(unseen, 264, 950, 504, 950);
  Art frame(244, 139, 0, 0);
  frame.RoundFrame({0, 0, 244, 139}, 6, 4, kGold);
  a.PutSprite(frame, 264, 1085, 508, 1085);
  // Digit masks: page numbers 16 x 28 from (0, 768), completion 24 x 44 from (16, 768).
  for (int d = 0; d < 10; ++d) {
    // Two digit columns with different steps, so digit d is found at 768 + 28 d or 768 + 44 d.
    // They end at 1048 and 1208, where the white ink block and the ready-made 100 start.
    a.Text(2, 768 + 28 * d, std::to_string(d), 26, kWhite);
    a.Text(16, 768 + 44 * d - 2, std::to_string(d), 46, kWhite, Art::kNoShadow, true);
  }
  a.Fill({0, 1048, 16, 1076}, kWhite);
  a.VGradient({40, 1046, 64, 1090}, kGold, Rgb(250, 150, 80));
  Art complete(96, 44, 0, 0);
  complete.TextCentred({0, 0, 96, 44}, "100", 40, kGold, kShadow, true);
  a.Fill({16, 1208, 112, 1252}, 0);
  a.Paste(complete, 16, 1208);
}

const char* const kSoundRows[8] = {"全体", "音楽", "音声", "環境音", "背景音声", "効果音", "ループ音", "鼓動"};

void SoundScreen(Art& a) {
  a.Fill({0, 0, 1024, 1378}, 0);
  Backdrop(a, {0, 0, 1024, 768}, Rgb(16, 40, 60), Rgb(60, 120, 140), 9);
  Title(a, 40, 20, "サウンド");
  // Draws a groove and eleven ticks. A knob is 16 wide, so its centre can travel from x + 8 to x +
  // w - 8, and the ticks divide w - 16. Multiplying by k first keeps the last tick exact: for w =
  // 319, k = 10 gives 303.
  auto slider = [&](int x, int y, int w) {
    a.RoundRect({x, y + 5, x + w, y + 11}, 3, Rgb(20, 30, 50));
    for (int k = 0; k <= 10; ++k) a.Line(x + k * (w - 16) / 10 + 8, y + 12, x + k * (w - 16) / 10 + 8, y + 16, 1, kSky);
  };
  auto box = [&](int x, int y) { a.RoundFrame({x, y, x + 16, y + 16}, 3, 2, kPale); };
  for (int k = 0; k < 8; ++k) {
    a.Text(60, 90 + 60 * k, kSoundRows[k], 18, kWhite, kShadow);
    slider(58, 111 + 60 * k, 319);
    box(286, 93 + 60 * k);
    box(350, 93 + 60 * k);
  }
  a.Text(262, 70, "音", 14, kSky);
  a.Text(326, 70, "試聴", 14, kSky);
  for (int i = 0; i < 12; ++i) {
    // Two columns of six, 284 apart: i = 8 is column 1, row 2, so its name is at (741, 270).
    const int q = i / 6, r = i % 6;
    a.Text(457 + 284 * q, 150 + 60 * r, kCharacterNames[i], 18, kWhite, kShadow);
    slider(455 + 284 * q, 171 + 60 * r, 220);
    box(587 + 284 * q, 153 + 60 * r);
    box(651 + 284 * q, 153 + 60 * r);
  }
  a.Text(540, 496, "プリセット", 16, kWhite);
  for (int n = 0; n < 6; ++n) {
    const std::string label = n == 5 ? "保" : std::to_string(n + 1);
    Button(a, {540 + 44 * n, 521, 572 + 44 * n, 553}, label, Look::kNormal, 16);
    Button(a, {32, 768 + 32 * n, 64, 800 + 32 * n}, label, Look::kHover, 16);
  }
  Button(a, {804, 521, 892, 553}, "保存", Look::kNormal, 18);
  Button(a, {88, 960, 176, 992}, "保存", Look::kHover, 18);
  Button(a, {29, 710, 101, 742}, "戻る", Look::kNormal, 18);
  Button(a, {136, 768, 208, 800}, "戻る", Look::kHover, 18);
  // Toggles and knobs with their masks.
  a.Fill({224, 768, 240, 784}, kSky), a.TextCentred({224, 768, 240, 784}, "♪", 12, kInk);
  a.Fill({224, 784, 240, 800}, kGold), a.TextCentred({224, 784, 240, 800}, "試", 12, kInk);
  for (int kind = 0; kind < 2; ++kind)
    for (int hover = 0; hover < 2; ++hover) {
      Art k(16, 16, 0, 0);
      // Hover wins over kind, so both kinds of knob look the same while hovered. The masks lie 48
      // to the right of the colours.
      k.Ellipse(8, 8, 7, 7, hover ? kGold : (kind ? kPink : kPale));
      k.Ring(8, 8, 6.5, 1.5, kInk);
      a.PutSprite(k, 256 + 16 * hover, 768 + 16 * kind, 304 + 16 * hover, 768 + 16 * kind);
    }
  Button(a, {877, 1360, 933, 1378}, "保存済", Look::kSelected, 12);
}

void SoundHelp(Art& a) {
  a.Fill({0, 0, 896, 1334}, kNavy);
  for (int s = 0; s < 29; ++s) {
    std::string text;
    // The tests run in order and split s into ranges: 0 to 7 the sound rows, 8 to 19 the
    // characters, 20 the sliders, 21 the preview, 22 to 26 presets 1 to 5, then 27 and 28. Strip s
    // lies at y 46 s, so a text inserted in the middle moves all later ones.
    if (s < 8) text = std::string(kSoundRows[s]) + "の音量を変えます。";
    else if (s < 20) text = std::string(kCharacterNames[s - 8]) + "の声の音量を変えます。";
    else if (s == 20) text = "音量を調節します。チェックを外すと消音します。";
    else if (s == 21) text = "試聴：その音を聞いてみます。";
    else if (s < 27) text = "プリセット" + std::to_string(s - 21) + "の音量にします。";
    else if (s == 27) text = "保存した音量に戻します。";
    else text = "今の音量を保存します。";
    Box b{0, 46 * s, 896, 46 * s + 46};
    a.HGradient(b, Rgb(30, 40, 90), kNavy);
    a.Text(16, b.t + 12, text, 22, kWhite, kShadow);
  }
}

void PleaseWait(Art& a) {
  a.VGradient({0, 0, 1024, 768}, kShadow, kNavy);
  a.TextCentred({0, 340, 1024, 400}, "しばらくお待ちください", 36, kWhite, kShadow);
}

void Config(Art& a) {
  a.Fill({0, 0, 1024, 1216}, 0);
  Backdrop(a, {0, 0, 1024, 768}, Rgb(20, 40, 70), Rgb(80, 110, 160), 13);
  Title(a, 40, 20, "環境設定");
  const char* rows[6] = {"画面", "効果", "スキップ", "選択肢後", "文字速度", "オート"};
  const int row_y[6] = {115, 145, 217, 247, 321, 351};
  for (int r = 0; r < 6; ++r) a.Text(70, row_y[r] + 4, rows[r], 20, kWhite, kShadow);
  // One choice: its place on the screen and its two state cells, which share the row sel_y and
  // differ only in x. Narrow choices pack tighter: a 56-wide one has hover at 56 and selected at
  // 112.
  struct Item { int id, x, y, w; const char* label; int sel_y, sel_x, hover_x; };
  // Cell rows are 28 apart from 768 and end at 1216, the height of the sheet. Items 4 and 5 have
  // their rows swapped, 908 and 880, just as 5 stands left of 4 on the screen.
  const Item items[] = {
      {0, 227, 115, 120, "全画面", 768, 240, 120},  {1, 378, 115, 120, "ウィンドウ", 796, 240, 120},
      {2, 227, 145, 120, "あり", 824, 240, 120},    {3, 378, 145, 120, "なし", 852, 240, 120},
      {4, 378, 217, 120, "既読のみ", 908, 240, 120}, {5, 227, 217, 120, "すべて", 880, 240, 120},
      {6, 227, 247, 120, "続ける", 936, 240, 120},   {7, 378, 247, 120, "止める", 964, 240, 120},
      {8, 228, 321, 56, "遅", 992, 112, 56},         {9, 305, 321, 80, "普通", 1020, 160, 80},
      {10, 405, 321, 56, "速", 1048, 112, 56},       {11, 484, 321, 80, "瞬間", 1076, 160, 80},
      {12, 228, 351, 56, "長", 1104, 112, 56},       {13, 305, 351, 80, "普通", 1132, 160, 80},
      {14, 405, 351, 56, "短", 1160, 112, 56},       {15, 484, 351, 80, "最短", 1188, 160, 80}};
  for (const Item& it : items) {
    Button(a, {it.x, it.y, it.x + it.w, it.y + 28}, it.label, Look::kNormal, 16);
    Button(a, {it.sel_x, it.sel_y, it.sel_x + it.w, it.sel_y + 28}, it.label, Look::kSelected, 16);
    Button(a, {it.hover_x, it.sel_y, it.hover_x + it.w, it.sel_y + 28}, it.label, Look::kHover, 16);
  }
  Button(a, {814, 13, 1006, 45}, "初期設定に戻す", Look::kNormal, 18);
  Button(a, {552, 800, 744, 828}, "初期設定に戻す", Look::kHover, 18);
  Button(a, {601, 13, 793, 45}, "データ消去", Look::kNormal, 18);
  Button(a, {552, 768, 744, 800}, "データ消去", Look::kHover, 18);
  Button(a, {28, 558, 100, 590}, "戻る", Look::kNormal, 18);
  Button(a, {432, 832, 504, 864}, "戻る", Look::kHover, 18);
  a.Text(70, 420, "文字の書体", 20, kWhite, kShadow);
  Panel(a, {68, 452, 476, 492}, 200);
  Panel(a, {548, 452, 956, 558}, 200);
  Button(a, {510, 459, 550, 494}, "▲", Look::kNormal, 16);
  Button(a, {784, 768, 824, 804}, "▲", Look::kHover, 16);
  Button(a, {510, 518, 550, 553}, "▼", Look::kNormal, 16);
  Button(a, {784, 804, 824, 840}, "▼", Look::kHover, 16);
}

void Flow(Art& a) {
  a.Fill({0, 0, 1024, 804}, 0xFF00FF);
  Backdrop(a, {0, 0, 1024, 768}, Rgb(14, 20, 44), Rgb(40, 50, 100), 17);
  Title(a, 40, 16, "フローチャート");
  for (int i = 0; i < 8; ++i) a.Line(80 + 110 * i, 120, 80 + 110 * i, 640, 1, kSky, 60);
  Panel(a, {20, 664, 1004, 760}, 200);
  Button(a, {915, 12, 993, 44}, "戻る", Look::kNormal, 18);
  Button(a, {36, 768, 114, 800}, "戻る", Look::kHover, 18);
  // Icons 12 x 12 keyed on magenta: rows by kind, columns normal, hovered, blink.
  const uint32_t kinds[3] = {kSky, kPink, kGold};
  const int rows[3] = {768, 780, 792};
  for (int k = 0; k < 3; ++k)
    for (int col = 0; col < 3; ++col) {
      Art i(12, 12, 0, 0);
      // Column 2 is the blink image: the same colour scaled by 1.3 on a slightly larger disc.
      const uint32_t c = col == 0 ? kinds[k] : col == 1 ? kWhite : Scale(kinds[k], 1.3);
      i.Ellipse(6, 6, col == 2 ? 5.5 : 5, col == 2 ? 5.5 : 5, c);
      i.Ellipse(6, 6, 2, 2, kNavy);
      a.PutKeyed(i, 12 * col, rows[k]);
    }
}

// ---- The story's pictures ----------------------------------------------------

void Cg(Art& a, int n) {
  // n counts from 0 and drives the whole picture: n = 3 takes scene 3, figure 0 in pose 0, a
  // second figure 1 in pose 1 because 3 is odd, and the label ev_04. ThumbSheet calls this too, so
  // thumbnails follow any change.
  Scene(a, n % 5, unsigned(100 + n));
  Figure(a, 380, 60, 620, n % 3, n % 3);
  if (n % 2) Figure(a, 680, 90, 600, (n + 1) % 3, 1);
  a.Text(24, 536, "ev_0" + std::to_string(n + 1), 18, kWhite, kShadow);
}

void Character(Art& a, int who, int pose) {
  Art fig(320, 540, 0, 0);
  Figure(fig, 160, 6, 534, who, pose);
  a.Fill({0, 0, 640, 540}, 0);
  a.PutSprite(fig, 0, 0, 320, 0);
}

void ThumbSheet(Art& a, int sheet) {
  a.Fill({0, 0, 720, 540}, Rgb(20, 20, 30));
  for (int c = 0; c < 12; ++c) {
    const int n = sheet * 12 + c;
    // Cells past the last picture keep the dark fill.
    if (n >= kCgCount) continue;
    // Painted at full size and then reduced, because Cg places its figures in pixels for 1024 x
    // 576.
    Art cg(1024, 576);
    Cg(cg, n);
    // A box filter down to 240 x 135.
    for (int y = 0; y < 135; ++y)
      for (int x = 0; x < 240; ++x) {
        int r = 0, g = 0, b = 0, k = 0;
        // Each target pixel averages the source block between its own start and the next one's, so
        // blocks neither overlap nor leave gaps. The ratio is about 4.27: x = 0 covers 0 to 3 and
        // x = 3 covers 12 to 16. A block is at least 4 wide and high, so k is not zero at the
        // division.
        for (int sy = y * 576 / 135; sy < (y + 1) * 576 / 135; ++sy)
          for (int sx = x * 1024 / 240; sx < (x + 1) * 1024 / 240; ++sx, ++k) {
            const uint32_t p = cg.At(sx, sy);
            r += (p >> 16) & 255, g += (p >> 8) & 255, b += p & 255;
          }
        a.Set(240 * (c % 3) + x, 135 * (c / 3) + y, Rgb(r / k, g / k, b / k));
      }
  }
}

// Reads the digits at the end of a name: ev_03 gives 3, and a name without any gives 0. Callers
// that subtract 1 therefore need names counted from 1. The cast matters because isdigit is
// undefined for negative char values.
int Trailing(const std::string& name) {
  size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  return i < name.size() ? std::stoi(name.substr(i)) : 0;
}

// Finds the character whose word follows ch_ at the start of the name. The closing underscore is
// part of the match, so a word that merely begins another word is not mistaken for it. An unknown
// name falls back to character 0.
int CharacterOf(const std::string& name) {
  for (int s = 0; s < 12; ++s)
    if (name.rfind("ch_" + std::string(kCharacterWords[s]) + "_", 0) == 0) return s;
  return 0;
}

}  // namespace

// Returns false without touching the canvas when the recipe has no painter. Many painters assume
// the canvas size that their layout was made for; WritePicture creates it from the table entry and
// checks the size again afterwards.
bool PaintPicture(const Asset& asset, Art& a) {
  using Painter = std::function<void(Art&, const Asset&)>;
  // Built once, on the first call. Each entry adapts a painter to one signature and fixes its
  // extra arguments. Numbers taken from names count from 1, so sheets, event pictures and poses
  // subtract 1, while captions and icons pass the number on.
  static const std::map<std::string, Painter> painters = {
      {"logo", [](Art& a, const Asset&) { Logo(a); }},
      {"warning", [](Art& a, const Asset&) { Warning(a); }},
      {"menu", [](Art& a, const Asset&) { Menu(a); }},
      {"msgbox", [](Art& a, const Asset&) { MsgBox(a); }},
      {"submenu", [](Art& a, const Asset&) { Submenu(a); }},
      {"backlog", [](Art& a, const Asset&) { Backlog(a); }},
      {"select", [](Art& a, const Asset&) { Select(a); }},
      {"cursor", [](Art& a, const Asset&) { Cursor(a); }},
      {"volume", [](Art& a, const Asset&) { Volume(a); }},
      {"icon", [](Art& a, const Asset& x) { Icon(a, Trailing(x.name)); }},
      {"snow", [](Art& a, const Asset&) { Snow(a); }},
      {"petals_large", [](Art& a, const Asset&) { Petals(a, 24); }},
      {"petals_small", [](Art& a, const Asset&) { Petals(a, 16); }},
      {"env_alpha", [](Art& a, const Asset&) { EnvAlpha(a); }},
      {"rule_clock", [](Art& a, const Asset&) { Rule(a, true); }},
      {"rule_circle", [](Art& a, const Asset&) { Rule(a, false); }},
      {"music", [](Art& a, const Asset&) { MusicRoom(a); }},
      {"save", [](Art& a, const Asset&) { SaveLoad(a, false); }},
      {"load", [](Art& a, const Asset&) { SaveLoad(a, true); }},
      {"no_thumbnail", [](Art& a, const Asset&) { NoThumbnail(a); }},
      {"caption", [](Art& a, const Asset& x) { Caption(a, Trailing(x.name)); }},
      {"map_day", [](Art& a, const Asset&) { Map(a, 0); }},
      {"map_evening", [](Art& a, const Asset&) { Map(a, 1); }},
      {"map_night", [](Art& a, const Asset&) { Map(a, 2); }},
      {"map_area", [](Art& a, const Asset&) { PaintMapArea(a); }},
      {"gallery", [](Art& a, const Asset&) { Gallery(a); }},
      {"thumb_sheet", [](Art& a, const Asset& x) { ThumbSheet(a, Trailing(x.name) - 1); }},
      {"sound", [](Art& a, const Asset&) { SoundScreen(a); }},
      {"sound_help", [](Art& a, const Asset&) { SoundHelp(a); }},
      {"please_wait", [](Art& a, const Asset&) { PleaseWait(a); }},
      {"config", [](Art& a, const Asset&) { Config(a); }},
      {"flow", [](Art& a, const Asset&) { Flow(a); }},
      {"bg_shrine", [](Art& a, const Asset&) { Scene(a, 0, 1); }},
      {"bg_street", [](Art& a, const Asset&) { Scene(a, 1, 2); }},
      {"bg_room", [](Art& a, const Asset&) { Scene(a, 2, 3); }},
      {"bg_river", [](Art& a, const Asset&) { Scene(a, 3, 4); }},
      {"bg_sky", [](Art& a, const Asset&) { Scene(a, 4, 5); }},
      {"cg", [](Art& a, const Asset& x) { Cg(a, Trailing(x.name) - 1); }},
      {"character", [](Art& a, const Asset& x) { Character(a, CharacterOf(x.name), Trailing(x.name) - 1); }},
  };
  auto it = painters.find(asset.recipe);
  if (it == painters.end()) return false;
  // Masks are stored as grey colours, not as alpha, so the pass after this call leaves them
  // intact.
  it->second(a, asset);
  // Every picture is opaque once written.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) a.Set(x, y, a.At(x, y), 255);
  return true;
}

}  // namespace demo
