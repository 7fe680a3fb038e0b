/*
 * Shows the map with the characters that can be met in the current time slot and turns the
 * player's choice into a local flag or a move to another screen. A table of rules is tested
 * against the saved flags, and the icons it yields form one layout that drawing, hit areas and
 * activation all index alike. Compose builds the unlit picture in composition_, and Redraw copies
 * that picture and adds whatever depends on the hover, so Compose has to run first. Update picks
 * the work by phase_, and leaving for another screen sets the phase back so that the map is built
 * afresh on return.
 */
#include "screens/map_screen.h"

#include "engine/graphics/canvas.h"
#include "runtime/choice_window.h"
#include "runtime/env_effect.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/transition_effect.h"

namespace {

constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr int kFadeEffect = 20;
constexpr int kStampEffect = 22;
constexpr int kFlagCount = 800;

// ---- The rules --------------------------------------------------------------

// The flags a rule reads, with the day.
struct MapFlags {
  const int32_t* f;
  // Counted from 1: BuildIcons passes local flag 0 plus 1, so D(2, 4) holds while that flag is 1
  // to 3.
  int day;
  // There is no range check here, unlike MapScreen::Flag, so a rule must name an index inside the
  // flag array.
  int L(int n) const { return f[n]; }
  bool D(int first, int last) const { return day >= first && day <= last; }
};

// One icon to add when the slot is current and the condition holds. Rules are independent, so a
// character can get two icons: character 1 with route value 4 on day 3 in slot 1 appears at places
// 2 and 14.
struct IconRule {
  int character;
  int slot;  // time slot 0..2
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  bool (*holds)(const MapFlags&);
  int place;
  // Selects the card pair in DrawCards for characters 1 to 12; the later characters take their
  // cards from kGroupCards and ignore it.
  int variant;
};

// Route values: character 1 flag 10, ..., 4 flag 14, ..., 13 flag 23.
constexpr int kRouteFlag[14] = {0, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// Inside a condition r is the route value of the row's own character. Characters from 14 up have
// no entry in kRouteFlag, so r falls back to flag 0 there and their conditions must not use it.
// The cast to void keeps rows without r free of unused-variable warnings.
#define RULE(c, s, cond, p, v) {c, s, [](const MapFlags& m) { const int r = m.L(kRouteFlag[c < 14 ? c : 0]); (void)r; return bool(cond); }, p, v}
// These day windows expand inside the lambda, where m is in scope, and are undefined again after
// the table.
#define D24 m.D(2, 4)
#define D34 m.D(3, 4)
#define D23 m.D(2, 3)
#define DAY m.day

// In the order of the characters (1, 2, 3, 4, 5, 6, 12, 8, 11, 7, 9, 10,
// 13, then the specials), each row's rules from left to right: the order
// decides the positions.
const IconRule kRules[] = {
    // 1
    RULE(1, 0, r == 0, 9, 0),
    RULE(1, 1, r == 2, 8, 1), RULE(1, 1, r == 4 && D24, 2, 0), RULE(1, 1, r == 4 && D34, 14, 1),
    RULE(1, 1, r == 6 && D34, 14, 1),
    RULE(1, 2, r == 1, 7, 0), RULE(1, 2, r == 3, 6, 2), RULE(1, 2, r == 5 && D24, 17, 1),
    RULE(1, 2, r == 7 && D34 && m.L(30) == 0, 20, 1),
    // 2
    RULE(2, 0, r == 0, 10, 0),
    RULE(2, 1, r == 2, 8, 1), RULE(2, 1, r == 3, 19, 1),
    RULE(2, 1, r == 7 && D34 && m.L(30) == 0, 12, 1),
    RULE(2, 2, r == 1, 7, 0), RULE(2, 2, r == 4 && D24, 12, 0), RULE(2, 2, r == 5 && D24, 6, 2),
    RULE(2, 2, r == 6 && D34, 6, 2),
    // 3
    RULE(3, 0, r == 2, 1, 0),
    RULE(3, 1, r == 4 || r == 5, 2, 0), RULE(3, 1, r == 6 && D24, 5, 0),
    RULE(3, 1, r == 7 && D24 && m.L(30) == 0, 12, 2),
    RULE(3, 2, r == 0, 12, 0), RULE(3, 2, r == 1, 20, 0), RULE(3, 2, r == 3, 15, 0),
    // 4
    RULE(4, 0, r == 2, 18, 1),
    RULE(4, 1, r == 0 || r == 1, 15, 1), RULE(4, 1, r == 3 && D24, 15, 1),
    RULE(4, 1, r == 4 && D24, 16, 1), RULE(4, 1, r == 5 && D24, 1, 0),
    RULE(4, 1, r == 6 && D34, 15, 1),
    RULE(4, 2, r == 7 && D34 && m.L(30) == 0, 15, 1),
    // 5
    RULE(5, 1, m.L(104) != 0 && D34 && m.L(115) == 0, 4, 0),
    RULE(5, 1, m.L(104) == 0 && r == 0 && D24, 13, 0),
    RULE(5, 1, m.L(104) == 0 && r == 2 && D24, 4, 0),
    RULE(5, 1, m.L(104) == 0 && r == 5 && D34, 13, 0),
    RULE(5, 2, r == 1 && D24 && m.L(104) == 0, 13, 0),
    RULE(5, 2, r == 3 && D24 && m.L(104) == 0, 1, 0),
    RULE(5, 2, r == 6 && D34 && m.L(30) == 0, 20, 2),
    // 6: in time slot 1 by character 3's route value
    RULE(6, 0, r == 0 && D24, 2, 0),
    RULE(6, 1, m.L(12) == 1 && D24, 16, 0), RULE(6, 1, m.L(12) == 2 && D24, 2, 0),
    RULE(6, 1, m.L(12) == 3 && D34, 4, 0), RULE(6, 1, m.L(12) == 6 && D34, 17, 0),
    RULE(6, 1, m.L(12) == 8 && DAY == 4, 16, 0),
    RULE(6, 1, m.L(12) == 9 && DAY == 4 && m.L(116) == 3, 7, 0),
    RULE(6, 1, m.L(116) == 2 && DAY == 4, 16, 0),
    RULE(6, 2, r == 4 && D34 && m.L(22) > 0, 4, 0),
    RULE(6, 2, m.L(116) == 1 && DAY == 4, 20, 0),
    // 12
    RULE(12, 0, r == 1 && D24, 4, 0),
    RULE(12, 1, r == 5 && D34 && m.L(8) == 1, 11, 0),
    RULE(12, 2, r == 0 && D24, 4, 2), RULE(12, 2, r == 3 && D34, 4, 0),
    RULE(12, 2, m.L(122) == 1 && D34, 4, 0),
    RULE(12, 2, m.L(122) == 2 && D34 && m.L(8) == 0, 11, 0),
    // 8
    RULE(8, 0, r == 0 && D23, 9, 0), RULE(8, 0, r == 3 && D23, 14, 1),
    RULE(8, 0, r == 5 && DAY == 3 && m.L(6) == 1, 13, 0),
    RULE(8, 0, r == 7 && DAY == 3 && m.L(6) == 1, 1, 0),
    RULE(8, 0, r == 8 && DAY == 3 && m.L(6) == 1, 10, 0),
    RULE(8, 1, r == 1 && D23, 3, 0), RULE(8, 1, r == 2 && D23, 8, 0),
    RULE(8, 1, r == 4 && D23, 12, 0),
    // 11
    RULE(11, 1, r == 0 && DAY == 2, 21, -1), RULE(11, 1, (r == 1 || r == 3) && D23, 11, -1),
    RULE(11, 1, r == 5 && DAY == 4, 21, -1),
    RULE(11, 2, r == 2 && D23, 11, -1), RULE(11, 2, r == 4 && D34 && m.L(101) == 1, 6, -1),
    // 7
    RULE(7, 0, r == 1 && DAY == 3, 1, 0),
    RULE(7, 1, r == 6 && D34 && m.L(8) == 0, 2, 0),
    RULE(7, 1, m.L(117) == 4 && DAY == 4 && m.L(8) == 1, 5, 0),
    RULE(7, 2, r == 0 && DAY == 3, 6, 0), RULE(7, 2, r == 2 && DAY == 3, 6, 1),
    RULE(7, 2, r == 4 && D34 && m.L(8) == 0, 6, 0),
    RULE(7, 2, m.L(117) == 1 && D34 && m.L(8) == 1, 15, 0),
    RULE(7, 2, m.L(117) == 2 && DAY == 4 && m.L(8) == 1, 20, 0),
    RULE(7, 2, m.L(117) == 3 && DAY == 4 && m.L(8) == 1, 10, 0),
    // 9
    RULE(9, 0, r == 0 && DAY == 4, 20, 0), RULE(9, 0, r == 4 && DAY == 4, 10, 0),
    RULE(9, 1, r == 2 && DAY == 4, 20, 0),
    RULE(9, 2, (r == 1 || r == 3) && DAY == 4, 20, 0),
    RULE(9, 2, r == 5 && DAY == 4 && m.L(30) == 0, 10, 0),
    // 10
    RULE(10, 0, r == 0 && DAY == 4, 3, 0), RULE(10, 0, r == 2 && DAY == 4, 12, 0),
    RULE(10, 0, r == 5 && DAY == 4 && m.L(30) == 0, 1, 0),
    RULE(10, 1, r == 1 && DAY == 4, 5, 0), RULE(10, 1, r == 3 && DAY == 4, 3, 0),
    RULE(10, 2, r == 4 && DAY == 4, 20, 2),
    // 13
    RULE(13, 0, m.L(10) == 2 && m.L(11) == 2 && r == 0, 10, 0),
    RULE(13, 1, r == 1, 19, 1), RULE(13, 1, r == 2 && D24, 1, 1), RULE(13, 1, r == 3 && D24, 1, 0),
    // The specials: 17, 19 in time slot 1; 14, 15, 16, 18, 20 in time slot 2.
    RULE(17, 1, m.L(15) == 2 && m.L(19) == 2 && m.L(103) == 0 && DAY == 4, 11, -1),
    RULE(19, 1, m.L(14) == 4 && m.L(16) == 4 && m.L(105) == 0 && D34, 16, -1),
    RULE(14, 2, m.L(23) == 2 && m.L(12) == 2 && m.L(100) == 0 && D34, 6, -1),
    RULE(15, 2, m.L(22) > 0 && m.L(20) == 2 && m.L(101) == 0 && DAY == 4, 20, -1),
    RULE(16, 2, m.L(19) == 2 && m.L(20) == 2 && m.L(102) == 0 && DAY == 4, 20, -1),
    RULE(18, 2, m.L(22) > 0 && m.L(15) == 1 && m.L(104) == 0 && D34, 20, -1),
    RULE(20, 2, m.L(22) > 0 && m.L(16) == 4 && m.L(106) == 0 && D34, 4, -1),
};

#undef RULE
#undef D24
#undef D34
#undef D23
#undef DAY

// ---- Where icons stand ------------------------------------------------------

// Places that share one counter: the group's first place.
int CounterOf(int place) {
  switch (place) {
    // An icon at place 2 that follows one at place 1 takes the second position of the shared row,
    // not the first of its own.
    case 1: case 2: case 5: case 16: return 1;
    case 3: case 4: case 13: case 17: return 3;
    default: return place;
  }
}

struct Line {
  // Start and step alternate, x before y. Place 6 with {114, 100, 381, -20} puts its first icon at
  // (114, 381) and its second at (214, 361).
  int x0, dx, y0, dy;
};
// Places with one line of icons (x0 + dx n, y0 + dy n).
constexpr Line kLines[22] = {
    {}, {}, {}, {}, {}, {},
    {114, 100, 381, -20},  // 6
    {70, 60, 556, -30},    // 7
    {225, 80, 422, -20},   // 8
    {516, 60, 362, -20},   // 9
    {297, 100, 277, -20},  // 10
    {214, 32, 176, 40},    // 11
    {},                    // 12
    {},                    // 13
    {897, 32, 181, 40},    // 14
    {618, 34, 147, -24},   // 15
    {},                    // 16
    {},                    // 17
    {688, 32, 143, 40},    // 18
    {783, 60, 233, 40},    // 19
    {},                    // 20
    {28, 60, 196, 40},     // 21
};
// Place 12 has four fixed spots instead of a line.
constexpr int kPlace12X[4] = {444, 655, 476, 688};
constexpr int kPlace12Y[4] = {370, 261, 368, 242};

// Gives the icon's cell on the sheet and the width used for its hit area. The two differ for
// character 14, whose cell is 96 wide but whose width is 92. A character outside 1 to 20 gets an
// empty cell and width 32.
void SpriteOf(int c, Rect* sprite, int* width) {
  if (c >= 1 && c <= 12) {
    *sprite = {32 * (c - 1), 3169, 32 * c, 3201};
    *width = 32;
  } else if (c == 13) {
    *sprite = {384, 3169, 448, 3201};
    *width = 64;
  } else if (c == 14) {
    *sprite = {0, 3201, 96, 3233};
    *width = 92;
  } else if (c >= 15 && c <= 20) {
    *sprite = {96 + 64 * (c - 15), 3201, 160 + 64 * (c - 15), 3233};
    *width = 64;
  } else {
    *sprite = {};
    *width = 32;
  }
}

// ---- The sheet's cells ------------------------------------------------------

constexpr Rect kSlotIndicator[3] = {{569, 1887, 609, 1927}, {609, 1887, 649, 1927}, {649, 1887, 689, 1927}};
// Indexed by time slot, like the cells above.
constexpr int kSlotIndicatorX[3] = {907, 971, 971};
constexpr int kSlotIndicatorY[3] = {4, 22, 77};
constexpr int kCounterX = 930, kCounterY = 45;
// Digits lie side by side in cells of 40 by 52, so a caller only has to work out the left edge.
constexpr Rect CounterCell(int left) { return {left, 1927, left + 40, 1979}; }

struct AreaCell {
  // x and y are the position on the map, w and h the size, and the last two the mask's corner on
  // the sheet.
  int x, y, w, h, mask_x, mask_y;
};
// Areas count from 1, so entry 0 is a filler that DrawPlaceArea refuses to draw.
constexpr AreaCell kAreaCells[13] = {
    {},
    {372, 212, 337, 211, 0, 968},   {58, 324, 198, 144, 337, 968},  {5, 458, 304, 208, 0, 1311},
    {102, 368, 304, 132, 0, 1179},  {463, 266, 293, 185, 0, 1519},  {248, 239, 172, 87, 337, 1248},
    {211, 167, 108, 109, 337, 1460}, {841, 143, 183, 136, 337, 1112}, {597, 120, 111, 57, 337, 1403},
    {696, 144, 34, 26, 337, 1689},  {773, 228, 88, 47, 337, 1642},  {0, 186, 287, 166, 0, 1704}};
// Each area is cut from this one corner of the sheet at its own size; the mask gives it its shape.
constexpr int kHighlightX = 535, kHighlightY = 968;

// The place bar.
constexpr int kBarWidth = 569, kBarHeight = 42;
constexpr Rect kBarMaterial{0, 1870, 569, 1912};
constexpr int kBarMaskX = 0, kBarMaskY = 810;
constexpr int kBarX = 28, kBarY = 67;
constexpr int kTagY = 74;
constexpr int kTagWidth = 50, kTagHeight = 28;
constexpr int kArea1Places[10] = {1, 2, 3, 4, 5, 12, 13, 16, 17, 20};
// Tags are 50 wide and 55 apart, which leaves 5 pixels between neighbours. Both arrays are walked
// together, so they need the same length and order.
constexpr int kArea1TagX[10] = {35, 90, 145, 200, 255, 310, 365, 420, 475, 530};
// Same 50 by 28 size as a tag, because it is laid exactly over one.
constexpr Rect kMarker{200, 2646, 250, 2674};
// Single-place areas: their place.
constexpr int kPlaceOfArea[13] = {0, 0, 6, 7, 8, 9, 10, 11, 14, 15, 18, 19, 21};

// The name plate.
constexpr int kPlateWidth = 318, kPlateHeight = 32;
constexpr int kPlateMaterialY = 1994;
// Plates are aligned by their right edge: one 97 wide starts at 901.
constexpr int kPlateEndX = 998, kPlateY = 708;
constexpr int kNameX = 681;
// Pixels of this magenta are left out by the keyed copies, for the names and for the place marker.
constexpr uint32_t kNameKey = 0xFF00FF;
constexpr Rect kPlainPlate{0, 768, 221, 800};
constexpr int kPlainPlateMaskY = 800;
// 777 plus the plate's width of 221 is 998, the same right edge as kPlateEndX.
constexpr int kPlainPlateX = 777;

constexpr int kCardY = 567;
constexpr int kCardWidth = 80, kCardHeight = 113;

struct Card {
  // x and y are the card's corner on the sheet, at is its x on the screen. A negative x ends the
  // row early.
  int x, y, at;
};
// Characters 13..20: two or three cards each (13's x is 160 f).
constexpr Card kGroupCards[8][3] = {
    {{0, 3361, 818}, {0, 3474, 878}, {-1, 0, 0}},
    {{320, 3361, 808}, {320, 3474, 848}, {320, 3587, 888}},
    {{640, 3926, 818}, {800, 3700, 878}, {-1, 0, 0}},
    {{800, 3587, 818}, {800, 3700, 878}, {-1, 0, 0}},
    {{480, 3587, 818}, {0, 3813, 878}, {-1, 0, 0}},
    {{640, 3926, 818}, {320, 3813, 878}, {-1, 0, 0}},
    {{0, 3700, 818}, {0, 3926, 878}, {-1, 0, 0}},
    {{480, 3926, 818}, {0, 3926, 878}, {-1, 0, 0}},
};

constexpr Rect kStamp{636, 2849, 826, 3039};
// The mask lies directly right of the stamp, whose cell ends at 826.
constexpr int kStampMaskX = 826;
constexpr int kStampX = 834;
// The rectangle the stamp covers on the screen: 834 + 190 = 1024. It must follow kStampX and the
// size of kStamp if either changes.
constexpr Rect kStampArea{834, 0, 1024, 190};

}  // namespace

// The two dialogs agree in every number except the ids of their buttons, and those ids are how
// Activate tells the answers apart.
const DialogGeometry MapScreen::kQuitDialog = {
    {0, 0, 400, 200}, 400, 312, 240, 0, 360, 40, 333, 296,
    {82, 117, 320, 160}, 394, 357, {464, 200, 568, 236}, {464, 236, 568, 272}, 394, 527,
    kQuitYesId, kQuitNoId, {369, 368, 136, 36}, {519, 368, 136, 36}};
const DialogGeometry MapScreen::kTitleDialog = {
    {0, 0, 400, 200}, 400, 312, 240, 0, 360, 40, 333, 296,
    {82, 117, 320, 160}, 394, 357, {464, 200, 568, 236}, {464, 236, 568, 272}, 394, 527,
    kTitleYesId, kTitleNoId, {369, 368, 136, 36}, {519, 368, 136, 36}};

// Places the next icon by how many already stand at the same counter, so the result depends on the
// order of the calls. Returns false and adds nothing once the layout is full; BuildIcons ignores
// that, so surplus icons are dropped.
bool MapIconLayout::AddIcon(int place, int character, int variant) {
  if (count >= kMaxIcons) return false;
  MapIcon& icon = icons[count];
  icon.character = character;
  icon.place = place;
  icon.variant = variant;
  SpriteOf(character, &icon.sprite, &icon.width);
  // Characters 1 to 12 are narrow at 32 pixels; 13 to 20 are wide.
  const bool narrow = icon.width < 64;
  // A place outside 1 to 21 gets counter 0: the icon is still added, at (0, 0), and no count
  // changes.
  const int counter = place >= 1 && place <= 21 ? CounterOf(place) : 0;
  // n counts all icons already at this counter and s only the narrow ones, so n - s is the number
  // of wide ones.
  const int n = place_count[counter];
  const int s = narrow_count[counter];
  int x = 0, y = 0;
  if (counter == 1 || counter == 3) {
    const int x0 = counter == 1 ? 391 : 530;
    const int y0 = counter == 1 ? 341 : 269;
    x = x0 + 40 * n;
    // For a wide icon the sum equals y0 - 20 s - 38 (n - s): each narrow icon before it lifts it
    // by 20 and each wide one by 38. With counter 1 and one of each before it, y is 341 + 18 - 76
    // = 283. A narrow icon counts every earlier one as 20.
    y = narrow ? y0 - 20 * n : y0 + 18 * s - 38 * n;
  } else if (counter == 20) {
    // Here a wide icon also moves 52 to the right for each wide one before it and 40 for each
    // narrow one. After one of each, x is 363 + 104 - 12 = 455.
    x = narrow ? 363 + 40 * n : 363 + 52 * n - 12 * s;
    y = narrow ? 302 - 20 * n : 302 + 18 * s - 38 * n;
  } else if (counter == 12) {
    // There are no spots beyond the fourth, so the bound keeps n inside the arrays and further
    // icons go to (0, 0).
    x = n < 4 ? kPlace12X[n] : 0;
    y = n < 4 ? kPlace12Y[n] : 0;
  } else if (counter > 0) {
    const Line& l = kLines[counter];
    x = l.x0 + l.dx * n;
    y = l.y0 + l.dy * n;
  }
  if (counter > 0) {
    // Counts are raised only after the position is worked out, so the first icon sees n = 0.
    place_count[counter] = n + 1;
    if (narrow) narrow_count[counter] = s + 1;
  }
  icon.x = x;
  icon.y = y;
  ++count;
  return true;
}

// Works from the passed flags alone and touches no member, so the same flags give the same layout.
MapIconLayout MapScreen::BuildIcons(const int32_t* local_flags) {
  MapIconLayout layout;
  // The remainder keeps the dividend's sign: a negative count has no slot.
  const int slot = local_flags[1] % 3;
  // Zero is the only remainder a negative multiple of 3 can give, so such a count passes as slot
  // 0; other negative counts give an empty layout.
  if (slot < 0) return layout;
  const MapFlags m{local_flags, local_flags[0] + 1};
  // Moving a row in the table moves icons on the map, because AddIcon counts in this order.
  for (const IconRule& rule : kRules)
    if (rule.slot == slot && rule.holds(m)) layout.AddIcon(rule.place, rule.character, rule.variant);
  return layout;
}

int MapScreen::AreaOfPlace(int place) {
  // Starts at 2 because entries 0 and 1 of kPlaceOfArea are 0 and stand for no place. Place 21
  // gives area 12; place 12 is found in the second loop and gives area 1.
  for (int a = 2; a <= 12; ++a)
    if (kPlaceOfArea[a] == place) return a;
  for (int p : kArea1Places)
    if (p == place) return 1;
  return 0;
}

// No result exceeds kPlateWidth, so the plate fits its canvas. An unknown character gives 0, which
// makes DrawHoveredIcon leave the plate and the name out.
int MapScreen::PlateWidth(int c) {
  switch (c) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 9: case 17: return 97;
    case 4: case 8: case 10: case 11: return 116;
    case 12: case 16: case 19: return 135;
    case 18: return 173;
    case 20: return 191;
    case 15: return 229;
    case 14: return 305;
    case 13: return 318;
    default: return 0;
  }
}

MapScreen::MapScreen(const ScreenContext& context)
    : ScreenBase(context),
      transition_(context.transition),
      saves_(context.saves),
      env_(context.env),
      choice_(context.choice) {}

MapScreen::~MapScreen() { ReleaseImages(); }

void MapScreen::ReleaseImages() {
  // These are the canvases the kMapCreate step of Update sets up; a new one has to be added in
  // both places.
  for (Canvas** c : {&composition_, &sheet_, &box_, &frame_, &bar_, &bar_mask_, &plate_, &plate_mask_})
    FreeSurface(*c);
}

// An index out of range reads as 0 instead of reaching outside the array.
int32_t MapScreen::Flag(int n) const { return n >= 0 && n < kFlagCount ? saves_.live.localFlags[n] : 0; }

int MapScreen::Update() {
  switch (phase_) {
    case kMapCreate:
      EnsureCanvas(composition_, kClientWidth, kClientHeight);
      EnsureCanvas(frame_, kClientWidth, kClientHeight);
      // The sheet's picture depends on the time slot, so Compose loads it.
      EnsureCanvas(sheet_);
      // Loaded only when box_ did not exist yet, since its picture never depends on the flags.
      if (!box_ && EnsureCanvas(box_)) app_.LoadImage(box_, "p_MsgBox20");
      EnsureCanvas(bar_, kBarWidth, kBarHeight);
      EnsureCanvas(bar_mask_, kBarWidth, kBarHeight);
      EnsureCanvas(plate_, kPlateWidth, kPlateHeight);
      EnsureCanvas(plate_mask_, kPlateWidth, kPlateHeight);
      // Falling through lets the map appear in the same call that creates its canvases.
      phase_ = kMapEnter;
      [[fallthrough]];
    case kMapEnter:
      Compose(true);
      break;
    // Used after a dialog is dismissed: the map is drawn again without loading the background or
    // reading the day and slot anew.
    case kMapRecompose:
      Compose(false);
      break;
    case kMapShown:
      HandleInput();
      break;
    case kMapQuitDialog:
    case kMapTitleDialog:
      HandleDialogInput();
      break;
    // An unexpected phase restarts the map at the next Update.
    default:
      phase_ = kMapEnter;
      break;
  }
  PresentScreen();
  return 0;
}

void MapScreen::Compose(bool load) {
  if (load) {
    // The remainder is negative for some negative counts. The sheet is then released below instead
    // of indexing kBackgrounds with a negative number.
    time_slot_ = Flag(1) % 3;
    day_ = Flag(0) + 1;
    ClearHovers();
    static const char* const kBackgrounds[3] = {"p_Map_a varne", "p_Map_b varne", "p_Map_c varne"};
    if (sheet_) {
      if (time_slot_ >= 0) {
        app_.LoadImage(sheet_, kBackgrounds[time_slot_]);
      } else {
        (void)sheet_->Release();
      }
    }
  }
  // Covers the whole canvas, so nothing of an earlier picture remains under the icons.
  auto background = [&] {
    if (!composition_) return;
    (void)composition_->FillRect(0, nullptr);
    if (sheet_) (void)composition_->Blt(0, 0, sheet_, &kWhole);
  };
  background();
  BuildIconsOn(composition_);
  // The hover of -1 matches no icon, area or button, so the transition leads to the unlit map.
  Redraw(frame_, -1);
  input_.LoadMask("p_map_area");
  input_.SetMaskOn(1);
  transition_.Start(frame_, kFadeEffect, nullptr, &kWhole, nullptr);
  background();
  BuildIconsOn(composition_);
  // Set last, so HandleInput starts only once the picture and the hit areas are in place.
  phase_ = kMapShown;
}

void MapScreen::BuildIconsOn(Canvas* target) {
  // Old areas go first; otherwise a shorter layout would leave areas of the previous icons active.
  input_.DisableAllHitAreas();
  if (phase_ == kMapQuitDialog || phase_ == kMapTitleDialog) {
    const DialogGeometry& g = phase_ == kMapQuitDialog ? kQuitDialog : kTitleDialog;
    input_.SetHitArea(g.yes_id, g.yes_area.x, g.yes_area.y, g.yes_area.width, g.yes_area.height);
    input_.SetHitArea(g.no_id, g.no_area.x, g.no_area.y, g.no_area.width, g.no_area.height);
    return;
  }
  if (target && sheet_) {
    if (time_slot_ >= 0 && time_slot_ < 3) {
      (void)target->Blt(kSlotIndicatorX[time_slot_], kSlotIndicatorY[time_slot_], sheet_,
                        &kSlotIndicator[time_slot_]);
    }
    // The cell moves 40 to the left for each step of flag 1: 0 reads from x 929, 5 from x 729.
    const Rect cell = CounterCell(929 - 40 * Flag(1));
    (void)target->Blt(kCounterX, kCounterY, sheet_, &cell);
  }
  // Emptied before the phase check, so a return there leaves no icons to draw or activate.
  layout_ = MapIconLayout{};
  if (phase_ < kMapEnter || phase_ > kMapShown) return;
  layout_ = BuildIcons(saves_.live.localFlags);
  for (int k = 0; k < layout_.count; ++k) {
    const MapIcon& icon = layout_.icons[k];
    // The id is kFirstIconId plus the index in layout_. Redraw and Activate subtract it again, so
    // layout_ must not change without new hit areas.
    input_.SetHitArea(kFirstIconId + k, icon.x, icon.y, icon.width, 32);
  }
  // The position comes from the id itself: buttons with consecutive ids stand 41 apart and are 36
  // wide. Redraw uses the same formula for the lit button, so both have to change together.
  for (int id : {kSaveId, kLoadId, kConfigId, kSoundId, kTitleId, kQuitId})
    input_.SetHitArea(id, 41 * id - 1191, 34, 36, 17);
  input_.SetHitArea(kNobodyId, 10, 682, 195, 76);
}

// A null target means the screen. The order matters: the area highlight goes under the bar and the
// small icons, and a hovered icon's large picture comes last, over its neighbours.
void MapScreen::Redraw(Canvas* target, int hover) {
  Canvas* to = target ? target : app_.ScreenSurface();
  if (!to || !composition_) return;
  (void)to->Blt(0, 0, composition_, &kWhole);
  if (!sheet_) return;
  // Ids below kFirstIconId give a negative k and so no icon.
  const int k = hover - kFirstIconId;
  const MapIcon* icon = k >= 0 && k < layout_.count ? &layout_.icons[k] : nullptr;
  // A hovered icon lights the area of its place; without one, a hover of 1 to 12 is itself the
  // area's number. Anything else lights none.
  const int area = icon ? AreaOfPlace(icon->place) : hover >= 1 && hover <= 12 ? hover : 0;
  if (area > 0) DrawPlaceArea(to, area);
  DrawPlaceBar(to, area, icon ? icon->place : 0);
  for (int i = 0; i < layout_.count; ++i) {
    const MapIcon& it = layout_.icons[i];
    (void)to->Blt(it.x, it.y, sheet_, &it.sprite);
  }
  // The name plate and the plain plate share one spot, so exactly one of the two branches draws
  // there.
  if (icon) {
    DrawHoveredIcon(to, *icon);
  } else {
    if (hover >= kSaveId && hover <= kQuitId) {
      // The cell has the 36 by 17 size of the button's hit area and lands exactly on it.
      const Rect lit{36 * hover - 763, 1870, 36 * hover - 727, 1887};
      (void)to->Blt(41 * hover - 1191, 34, sheet_, &lit);
    } else if (hover == kNobodyId) {
      const Rect lit{0, 1954, 152, 1994};
      (void)to->Blt(43, 698, sheet_, &lit);
    }
    (void)to->BltMasked(kPlainPlateX, kPlateY, sheet_, &kPlainPlate, sheet_, 0, kPlainPlateMaskY);
  }
}

void MapScreen::DrawPlaceArea(Canvas* target, int area) {
  if (area < 1 || area > 12) return;
  const AreaCell& a = kAreaCells[area];
  const Rect block{kHighlightX, kHighlightY, kHighlightX + a.w, kHighlightY + a.h};
  (void)target->BltMasked(a.x, a.y, sheet_, &block, sheet_, a.mask_x, a.mask_y);
}

// The width follows the area: 569 for area 1 with its ten tags, 64 for an area of a single place,
// 279 with no tags when no area is lit. A marked_place of 0 matches no tag.
void MapScreen::DrawPlaceBar(Canvas* target, int area, int marked_place) {
  if (!bar_ || !bar_mask_) return;
  // Assembled in its own canvases: the sheet is never written.
  const int width = area == 1 ? kBarWidth : area > 1 ? 64 : 279;
  (void)bar_->Blt(0, 0, sheet_, &kBarMaterial);
  (void)bar_mask_->FillRect(0, nullptr);
  // Cut to the chosen width, so a short bar takes only the left part of the mask.
  const Rect mask{kBarMaskX, kBarMaskY, kBarMaskX + width, kBarMaskY + kBarHeight};
  (void)bar_mask_->Blt(0, 0, sheet_, &mask);
  auto tag_at = [&](int place, int x) {
    // Tags are stacked by place, 28 apart: place 3 starts at 2058 + 56 = 2114.
    const int top = 2058 + 28 * (place - 1);
    const Rect tag{200, top, 200 + kTagWidth, top + kTagHeight};
    (void)bar_->Blt(x - kBarX, kTagY - kBarY, sheet_, &tag);
    // Keyed and drawn after the tag, so the tag stays visible around the marker.
    if (place == marked_place) (void)bar_->BltKeyed(x - kBarX, kTagY - kBarY, sheet_, &kMarker, kNameKey);
  };
  if (area == 1) {
    for (int i = 0; i < 10; ++i) tag_at(kArea1Places[i], kArea1TagX[i]);
  } else if (area > 1) {
    // The single tag takes the first position of the row, 7 pixels inside the bar.
    tag_at(kPlaceOfArea[area], 35);
  }
  const Rect whole{0, 0, width, kBarHeight};
  (void)target->BltMasked(kBarX, kBarY, bar_, &whole, bar_mask_, 0, 0);
}

void MapScreen::DrawHoveredIcon(Canvas* target, const MapIcon& icon) {
  const int c = icon.character;
  if (c >= 1 && c <= 12) {
    // The large picture is twice the small one in both directions. Moving it by half the
    // difference, here 16 each way, keeps it centred on the icon; wider characters shift by 32 or
    // 48 sideways for the same reason.
    const Rect big{64 * (c - 1), 3233, 64 * c, 3297};
    (void)target->Blt(icon.x - 16, icon.y - 16, sheet_, &big);
  } else if (c == 13) {
    const Rect big{768, 3233, 896, 3297};
    (void)target->Blt(icon.x - 32, icon.y - 16, sheet_, &big);
  } else if (c == 14) {
    const Rect big{0, 3297, 192, 3361};
    (void)target->Blt(icon.x - 48, icon.y - 16, sheet_, &big);
  } else if (c >= 15 && c <= 20) {
    const Rect big{192 + 128 * (c - 15), 3297, 320 + 128 * (c - 15), 3361};
    (void)target->Blt(icon.x - 32, icon.y - 16, sheet_, &big);
  }
  const int p = icon.place;
  if (p >= 1 && p <= 21) {
    // Cards are stored in columns of seven, each 200 by 113. Place 9 is column 1, row 1: left 450,
    // top 2171.
    const Rect card{250 + 200 * ((p - 1) / 7), 2058 + 113 * ((p - 1) % 7),
                    450 + 200 * ((p - 1) / 7), 2171 + 113 * ((p - 1) % 7)};
    (void)target->Blt(788, kCardY, sheet_, &card);
    const Rect title{0, 2058 + 29 * (p - 1), 200, 2087 + 29 * (p - 1)};
    (void)target->Blt(788, 538, sheet_, &title);
  }
  const int width = PlateWidth(c);
  if (width > 0 && plate_ && plate_mask_) {
    // The plate is cut to this character's width, and the mask below is white over exactly that
    // width.
    const Rect material{0, kPlateMaterialY, width, kPlateMaterialY + kPlateHeight};
    (void)plate_->Blt(0, 0, sheet_, &material);
    (void)plate_mask_->FillRect(0, nullptr);
    const Rect shown{0, 0, width, kPlateHeight};
    (void)plate_mask_->FillRect(0xFFFFFF, &shown);
    (void)target->BltMasked(kPlateEndX - width, kPlateY, plate_, &shown, plate_mask_, 0, 0);
    // Names are stored ten to a column. Character 13 is column 1, row 2: left 318, top 2849 + 64 =
    // 2913. The cell keeps its full 318 width whatever the plate's width.
    const Rect name{318 * ((c - 1) / 10), 2849 + 32 * ((c - 1) % 10),
                    318 * ((c - 1) / 10) + kPlateWidth, 2849 + 32 * ((c - 1) % 10) + kPlateHeight};
    (void)target->BltKeyed(kNameX, kPlateY, sheet_, &name, kNameKey);
  }
  DrawCards(target, icon);
}

void MapScreen::DrawCards(Canvas* target, const MapIcon& icon) {
  const int c = icon.character;
  // A card's mask lies directly to its right on the sheet, so each card takes 160 pixels there.
  auto card = [&](int x, int y, int at) {
    const Rect r{x, y, x + kCardWidth, y + kCardHeight};
    (void)target->BltMasked(at, kCardY, sheet_, &r, sheet_, x + kCardWidth, y);
  };
  if (c >= 1 && c <= 12) {
    // Each variant is 160 further right, and characters 7 to 12 start 480 further right than 1 to
    // 6. Character 8 with variant 0 reads (480, 3474). Character 11 has variant -1, which gives
    // 480 - 160 = 320, at y 3813.
    card(160 * icon.variant + 480 * ((c - 1) / 6), 3361 + 113 * ((c - 1) % 6), 848);
  } else if (c >= 13 && c <= 20) {
    // Only character 13 has a second look: with flag 23 at 1 or 2 its cards come from x 160
    // instead of 0.
    const int f = c == 13 && (Flag(23) == 1 || Flag(23) == 2) ? 1 : 0;
    for (const Card& k : kGroupCards[c - 13]) {
      if (k.x < 0) break;
      card(c == 13 ? 160 * f : k.x, k.y, k.at);
    }
  }
}

// Handles one event per call: a mouse move updates the hover and returns before any key is read.
void MapScreen::HandleInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  auto take_hit = [&] {
    // Redraws only when TakeHover reports true, so an unmoved hover costs no drawing.
    if (TakeHover(hover_, keyboard_, previous_) && phase_ == kMapShown) Redraw(nullptr, hover_);
  };
  if (input_.HasMouseMoved(window)) {
    take_hit();
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
      // A result of 1 asks for a redraw, but it counts only if the map is still shown. Opening a
      // dialog also returns 1, and the phase check keeps the map from being drawn over it.
      if (Activate(hover_) == 1 && phase_ == kMapShown) Redraw(nullptr, hover_);
      return;
    case plat::kVkUp:
    case plat::kVkDown:
      // The choice in keyboard_ replaces whatever the mouse had lit.
      hover_ = keyboard_;
      if (phase_ == kMapShown) Redraw(nullptr, hover_);
      return;
    case 'S':
      Activate(kSaveId);
      return;
    case 'L':
      Activate(kLoadId);
      return;
    case kInputWheelUp:
    case kInputWheelDown:
    // Escape and the right button do nothing on the map.
    case plat::kVkEscape:
    case kInputRightButton:
      return;
    default:
      // While keyboard_ holds a choice, other keys do not let TakeHover replace it.
      if (HandleDisplayKey(key) || keyboard_ >= 0) return;
      take_hit();
      return;
  }
}

// Serves both the map and the dialogs. Icon ids are tested first, against the current count, so an
// id beyond the layout falls through to the switch.
int MapScreen::Activate(int id) {
  const int k = id - kFirstIconId;
  if (k >= 0 && k < layout_.count) {
    // Stored before Leave, so the pick is in the flags when the screen changes.
    saves_.live.localFlags[kPickFlag] = layout_.icons[k].character;
    ShowChoiceStamp();
    Leave();
    return 0;
  }
  switch (id) {
    case kSaveId:
      // Taken before OpenScreen switches away, while the map is still the current screen.
      app_.SnapshotScreen(0);
      OpenScreen(kScreenSaveLoad, 0);
      return 1;
    case kLoadId:
      OpenScreen(kScreenSaveLoad, 1);
      return 1;
    case kConfigId:
      OpenScreen(kScreenConfig, -1);
      return 1;
    case kSoundId:
      OpenScreen(kScreenSoundMixer, -1);
      return 1;
    case kTitleId:
      OpenDialog(kTitleDialog, kQuestionTitle, kMapTitleDialog);
      return 1;
    case kQuitId:
      OpenDialog(kQuitDialog, kQuestionQuit, kMapQuitDialog);
      return 1;
    case kNobodyId:
      // Characters count from 1, so 0 records that nobody was picked.
      saves_.live.localFlags[kPickFlag] = 0;
      ShowChoiceStamp();
      Leave();
      return 0;
    case kQuitYesId:
      app_.SetScreen(kScreenQuit);
      return 0;
    case kTitleYesId:
      // Checked before anything is stopped: without a title screen the call has no effect and the
      // dialog stays open.
      if (!app_.GetScreen(kScreenTitle)) return 0;
      // What the game screen's title dialog stops.
      app_.StopMovies(-1);
      app_.CloseMovie(-1);
      env_.Stop();
      choice_.Close();
      phase_ = kMapEnter;
      input_.SetMaskOn(0);
      app_.SetScreen(kScreenTitle);
      return 0;
    case kQuitNoId:
    case kTitleNoId:
      CloseDialog();
      return 0;
    default:
      return 1;
  }
}

// A negative load_mode means the target has no such mode, and SetLoadMode is not called. The map
// is set as the return screen, and kMapEnter makes it read the flags again then, since they may
// have changed meanwhile.
void MapScreen::OpenScreen(int screen, int load_mode) {
  Screen* target = app_.GetScreen(screen);
  // No object to go to: the map stays.
  if (!target) return;
  app_.SetScreen(screen);
  if (load_mode >= 0) target->SetLoadMode(load_mode);
  target->SetReturnScreen(kScreenMap);
  phase_ = kMapEnter;
  input_.SetMaskOn(0);
}

void MapScreen::OpenDialog(const DialogGeometry& g, int question, int phase) {
  ShowYesNoDialog(g, box_, question);
  phase_ = phase;
  // No button is lit at first, so confirming without a choice activates neither answer.
  hover_ = -1;
  DrawYesNoButtons(g, box_, nullptr, hover_);
  // Drops the key that opened the dialog, so it cannot answer it too.
  input_.ClearKey();
}

void MapScreen::CloseDialog() {
  // The map is redrawn at the next Update; the dialog's picture stays until then.
  phase_ = kMapRecompose;
  ClearHovers();
  input_.ClearKey();
}

void MapScreen::HandleDialogInput() {
  // Called only in the two dialog phases, so any phase but the quit dialog's means the title
  // dialog.
  const DialogGeometry& g = phase_ == kMapQuitDialog ? kQuitDialog : kTitleDialog;
  switch (YesNoDialogInput(g, hover_, keyboard_, previous_)) {
    case DialogStep::kActivate:
      // Only this dialog's own buttons answer.
      if (hover_ == g.yes_id || hover_ == g.no_id) Activate(hover_);
      break;
    // Cancelling does the same as the no button.
    case DialogStep::kCancel:
      CloseDialog();
      break;
    case DialogStep::kRedraw:
      DrawYesNoButtons(g, box_, nullptr, hover_);
      break;
    case DialogStep::kNothing:
      break;
  }
}

// Puts the stamp on the screen, then runs a transition over its area to composition_, which does
// not contain it. Must run before Leave, while the map is still current.
void MapScreen::ShowChoiceStamp() {
  Canvas* screen = app_.ScreenSurface();
  if (screen && sheet_) {
    (void)screen->BltMasked(kStampX, 0, sheet_, &kStamp, sheet_, kStampMaskX, kStamp.top);
    PresentScreen();
  }
  if (composition_ && sheet_) {
    // 889 is 929 - 40, so this is the cell for flag 1 plus one: at 2 the map shows the cell at 849
    // and this draws the one at 809. The flag itself is not changed here. The counter lies inside
    // kStampArea, so the transition brings it in.
    const Rect next = CounterCell(889 - 40 * Flag(1));
    (void)composition_->Blt(kCounterX, kCounterY, sheet_, &next);
  }
  transition_.Start(composition_, kStampEffect, nullptr, &kStampArea, nullptr);
}

void MapScreen::Leave() {
  // Compose turned the mask on for the map, and it has to be off before another screen reads
  // input.
  input_.SetMaskOn(0);
  app_.SetScreen(return_screen_);
  // The next visit starts with a full Compose, which loads the background for the slot of that
  // time.
  phase_ = kMapEnter;
  ClearHovers();
  input_.ClearKey();
}
