/*
 * Holds the constant tables that give opcodes their names and operand kinds and script keywords
 * the steps they stand for, with the lookups over them. The sparse opcode rows are spread into an
 * array indexed by the opcode byte, so reading one is a plain index. Keywords come in two separate
 * sets, base and new syntax; each gets an index of lower-cased spellings on its first lookup, and
 * a hit is a pointer into the constant rows. Steps and opcode rows describe the same instructions
 * from two sides, so a change to one has to be matched in the other.
 */
#include "script/command_table.h"

#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using O = OperandKind;

// Pairs an opcode with its entry so that the rows can be sparse. The operand order is the byte
// order in the code, so changing a kind or its place shifts the reading of everything after it.
// Opcode 72, for example, takes 1 byte for itself, then 1, 4 and 4 for its kByte, kInt and kText:
// 10 bytes in all.
struct OpcodeRow {
  uint8_t op;
  OpcodeInfo info;
};

// Every opcode the compiler writes, plus those only the machine knows (64,
// 180, 182). The flag operands of the arithmetic and flag-to-flag commands
// are read by their tag, as values (the compiler writes only flags there),
// as are those of the queries and TextDrawFlag (a number there is its
// place); the compare commands read a tag and a 16-bit number whatever the
// tag.
constexpr OpcodeRow kOpcodeRows[] = {
    {1, {"End", {}}},
    {2, {"VideoStart", {O::kByte}}},
    {3, {"VideoStartAnime", {O::kByte}}},
    {4, {"VideoEnd", {}}},
    {11, {"Goto", {O::kJump}}},
    {12, {"Gosub", {O::kJump}}},
    {13, {"Return", {}}},
    {14, {"SkipStop", {}}},
    {20, {"SaveStatus", {O::kText}}},
    {21, {"AutoSave", {}}},
    {25, {"FlagAdd", {O::kValue, O::kInt}}},
    {26, {"FlagSub", {O::kValue, O::kInt}}},
    {27, {"FlagMul", {O::kValue, O::kInt}}},
    {28, {"FlagDiv", {O::kValue, O::kInt}}},
    {29, {"FlagExc", {O::kValue, O::kInt}}},
    {30, {"FlagSet", {O::kValue, O::kInt}}},
    {31, {"StringSet", {O::kVariable, O::kText}}},
    {32, {"S2SSet", {O::kVariable, O::kVariable}}},
    {33, {"S2SConnect", {O::kVariable, O::kVariable}}},
    {34, {"S2TextConnect", {O::kVariable, O::kText}}},
    {35, {"FlagRand", {O::kValue, O::kInt, O::kInt}}},
    {36, {"FlagCg", {O::kInt}}},
    {37, {"FlagCheck==", {O::kFlag, O::kInt, O::kJump}}},
    {38, {"FlagCheck!=", {O::kFlag, O::kInt, O::kJump}}},
    {39, {"FlagCheck<", {O::kFlag, O::kInt, O::kJump}}},
    {40, {"FlagCheck>", {O::kFlag, O::kInt, O::kJump}}},
    {41, {"FlagCheck<=", {O::kFlag, O::kInt, O::kJump}}},
    {42, {"FlagCheck>=", {O::kFlag, O::kInt, O::kJump}}},
    {43, {"FlagCheckGosub==", {O::kFlag, O::kInt, O::kJump}}},
    {44, {"FlagCheckGosub!=", {O::kFlag, O::kInt, O::kJump}}},
    {45, {"FlagCheckGosub<", {O::kFlag, O::kInt, O::kJump}}},
    {46, {"FlagCheckGosub>", {O::kFlag, O::kInt, O::kJump}}},
    {47, {"FlagCheckGosub<=", {O::kFlag, O::kInt, O::kJump}}},
    {48, {"FlagCheckGosub>=", {O::kFlag, O::kInt, O::kJump}}},
    {49, {"F2FAdd", {O::kValue, O::kValue}}},
    {50, {"F2FSub", {O::kValue, O::kValue}}},
    {51, {"F2FMul", {O::kValue, O::kValue}}},
    {52, {"F2FDiv", {O::kValue, O::kValue}}},
    {53, {"F2FExc", {O::kValue, O::kValue}}},
    {54, {"F2FSet", {O::kValue, O::kValue}}},
    {55, {"F2FRand", {O::kValue, O::kInt, O::kValue}}},
    {56, {"F2FCheck==", {O::kFlag, O::kFlag, O::kJump}}},
    {57, {"F2FCheck!=", {O::kFlag, O::kFlag, O::kJump}}},
    {58, {"F2FCheck<", {O::kFlag, O::kFlag, O::kJump}}},
    {59, {"F2FCheck>", {O::kFlag, O::kFlag, O::kJump}}},
    {60, {"F2FCheck<=", {O::kFlag, O::kFlag, O::kJump}}},
    {61, {"F2FCheck>=", {O::kFlag, O::kFlag, O::kJump}}},
    {64, {"Alias", {O::kText, O::kText}}},
    {70, {"CgFull", {O::kText}}},
    {71, {"CgFullClear", {}}},
    {72, {"CgMid", {O::kByte, O::kInt, O::kText}}},
    {73, {"CgMidAuto", {O::kByte, O::kText}}},
    {74, {"CgMidMove", {O::kByte, O::kInt}}},
    {75, {"CgMidXY", {O::kByte, O::kInt, O::kInt}}},
    {76, {"CgMidClear", {O::kByte}}},
    {77, {"Effect", {O::kByte}}},
    {78, {"CModeFlash", {O::kInt, O::kInt, O::kInt, O::kInt, O::kInt, O::kInt, O::kInt}}},
    {79, {"EffectFlash", {O::kShort}}},
    {80, {"EffectShake", {O::kShort, O::kShort, O::kShort, O::kShort}}},
    {81, {"EffectPattern", {O::kText}}},
    {82, {"EffectScroll", {O::kByte, O::kText}}},
    {83, {"EffectEnv", {O::kByte}}},
    {84, {"EffectEnvStop", {}}},
    {85, {"EffectEnvStopNoCreate", {}}},
    {86, {"ColorFill", {O::kByte, O::kByte, O::kByte, O::kShort, O::kShort}}},
    {87, {"ColorMode", {O::kInt, O::kByte, O::kByte, O::kByte}}},
    {88, {"EffectEnvLoadAlpha", {O::kText}}},
    {90, {"MusicPlay", {O::kByte}}},
    {91, {"MusicStop", {}}},
    {92, {"MusicStopFade", {O::kShort}}},
    {93, {"SoundEffectPlay", {O::kText}}},
    {94, {"SoundEffectPlayLoop", {O::kText}}},
    {95, {"SoundEffectPlayLoopStop", {}}},
    {96, {"SoundEffectPlayLoopABCD", {O::kShort, O::kText}}},
    {97, {"SoundEffectPlayLoopStopABCD", {O::kShort}}},
    {98, {"SoundEffectPlayLoopStopABCDALL", {}}},
    {99, {"SoundEffectPitch", {O::kInt}}},
    {100, {"SoundEffectPitchDefault", {O::kInt}}},
    {105, {"Sleep", {O::kValue}}},
    {106, {"AnimeFullOn", {}}},
    {107, {"AnimeFullOff", {}}},
    {108, {"AnimeMepachiOn", {}}},
    {109, {"AnimeMepachiOff", {}}},
    {110, {"AnimeKutiOn", {}}},
    {111, {"AnimeKutiOff", {}}},
    {112, {"FontSize", {O::kByte}}},
    {113, {"FontChange", {O::kText}}},
    {114, {"FontSetName", {O::kText}}},
    {115, {"FontReset", {}}},
    {116, {"PlayCutMovie", {O::kShort, O::kShort, O::kShort, O::kShort, O::kShort, O::kText}}},
    {117, {"PlayCutMovieLoop", {O::kShort, O::kShort, O::kShort, O::kShort, O::kShort, O::kText}}},
    {118, {"PlayMovieRateSet", {O::kShort, O::kInt}}},
    {119, {"PlayMoviePause", {O::kShort}}},
    {120, {"ReleaseMovie", {}}},
    {123, {"AntiAliasSet", {O::kByte}}},
    {124, {"MessageWindowSet", {O::kByte}}},
    {125, {"SetMepachiTime", {O::kInt, O::kInt, O::kInt}}},
    {126, {"EventInit", {}}},
    {127, {"EventSet", {O::kInt, O::kInt, O::kInt, O::kInt, O::kInt, O::kInt}}},
    {128, {"TimeGet", {O::kValue}}},
    {129, {"GetSEPPlayNow", {O::kValue}}},
    {130, {"CgMidAuto(new)", {O::kByte, O::kText}}},
    {131, {"CgMid(new)", {O::kByte, O::kInt, O::kInt, O::kText}}},
    {140, {"TextInit", {O::kInt, O::kInt}}},
    {141, {"TextOutSet", {O::kInt, O::kInt, O::kInt, O::kInt}}},
    {142, {"TextOut", {O::kInt, O::kInt, O::kInt, O::kInt, O::kVarOrText}}},
    {143, {"TextOutDefault", {O::kText}}},
    {144, {"TextDraw", {O::kInt, O::kInt, O::kInt, O::kInt}}},
    {145, {"TextDrawDefault", {}}},
    {146, {"TextDrawFlag", {O::kValue, O::kValue, O::kInt, O::kInt}}},
    {147, {"CgLoad", {O::kInt, O::kText}}},
    {148, {"CgDrawInit", {}}},
    {149, {"CgInitRect", {O::kValue, O::kValue, O::kValue, O::kValue}}},
    {150, {"CgDraw", {O::kByte}}},
    {151, {"CgShow", {O::kValue, O::kValue, O::kValue, O::kValue}}},
    {152, {"CgDrawKey", {O::kInt, O::kValue, O::kValue, O::kValue, O::kValue, O::kValue, O::kValue}}},
    {153,
     {"CgDrawColorDodge",
      {O::kInt, O::kValue, O::kValue, O::kValue, O::kValue, O::kValue, O::kValue}}},
    {154,
     {"CgDrawBlendPattern",
      {O::kInt, O::kValue, O::kValue, O::kValue, O::kValue, O::kValue, O::kValue, O::kValue,
       O::kValue}}},
    {155, {"DrawMessageWindow", {}}},
    {156, {"SaveGetDate", {O::kVariable, O::kInt}}},
    {157, {"SaveGetTitle", {O::kVariable, O::kInt}}},
    {158, {"SaveGetMemo", {O::kVariable, O::kInt}}},
    {159, {"ConfigGetEffect", {O::kValue}}},
    {160, {"SkipGet", {O::kValue}}},
    {161, {"CtrlGet", {O::kValue}}},
    {162, {"MemoryLoad", {}}},
    {180, {"Choice", {O::kTextList}}},
    {181, {"MapLoad", {}}},
    {182, {"ScreenCommand18", {O::kByte}}},
    {183, {"EventStart", {}}},
    {184, {"KeyWaitMovie", {}}},
    {185, {"KeyWait", {}}},
    {200, {"Select", {O::kTextList}}},
    {201, {"Case", {O::kByte}}},
    {230, {"Message(voice,speaker)", {O::kText, O::kText, O::kText, O::kInt}}},
    {231, {"Message(speaker)", {O::kText, O::kText, O::kInt}}},
    {232, {"Message(voice)", {O::kText, O::kText, O::kInt}}},
    {233, {"Message", {O::kText, O::kInt}}},
    {240, {"Program", {O::kInt, O::kInt}}},
};

// Entries start out empty and only the listed opcodes are filled in. A number without a row, such
// as 5, therefore keeps an entry with no name, and the listing prints it as op5.
constexpr std::array<OpcodeInfo, 256> MakeOpcodeTable() {
  std::array<OpcodeInfo, 256> table{};
  // The index is a uint8_t, so it can't leave the 256 entries. If two rows shared an opcode, the
  // later one would silently win, the reverse of the keyword index, where the first row is kept.
  for (const OpcodeRow& row : kOpcodeRows) table[row.op] = row.info;
  return table;
}
// Being constexpr, the table is complete before any code runs, so a lookup made during static
// initialization elsewhere finds it ready.
constexpr std::array<OpcodeInfo, 256> kOpcodes = MakeOpcodeTable();

// ---- Keyword rows -----------------------------------------------------------

constexpr Step Op(int32_t n) { return {Src::kOpcode, n}; }
// The three number literals differ in width, and the width has to match the operand kind in the
// opcode's row. Opcode 76 takes a kByte, so its literal is LitB; a LitI there would put three
// extra bytes in front of the next opcode.
constexpr Step LitB(int32_t n) { return {Src::kLitByte, n}; }
constexpr Step LitS(int32_t n) { return {Src::kLitShort, n}; }
constexpr Step LitI(int32_t n) { return {Src::kLitInt, n}; }
// The number stays 0 because the value is the name in the third field. Both uses follow opcode 81,
// whose one operand is kText, the slot that kP fills in the EFP row.
constexpr Step LitPic(const char* name) { return {Src::kLitPicture, 0, name}; }
// Unlike the literals, the steps from here to kDrop carry no value of their own, so one constant
// can be shared by many rows.
constexpr Step kB{Src::kByte};
constexpr Step kS{Src::kShort};
constexpr Step kI{Src::kInt};
// Fills slots the opcode table reads as kValue, where the tag decides between a 2-byte flag number
// and a 4-byte number.
constexpr Step kV{Src::kValue};
// Also sits only in kValue slots, but is used where the command works on flags, such as both sides
// of F2FAdd. A flag there takes 3 bytes, the tag and a 16-bit number.
constexpr Step kFV{Src::kFlagValue};
// Used only by the new syntax rows for opcodes 25, 26 and 30. Their first operand is kValue in the
// opcode table, which reads a local or global flag in the same 3-byte form as a kFlag.
constexpr Step kF{Src::kFlag};
constexpr Step kT{Src::kText};
// The opcode table has kText in each slot where this stands, so the decoder can't tell a picture
// name from other text. The difference exists only on the keyword side.
constexpr Step kP{Src::kPicture};
constexpr Step kVar{Src::kVariable};
constexpr Step kVT{Src::kVarOrText};
constexpr Step kJ{Src::kJump};
// Follows only opcode 4, which has no operands. Nothing may be written for this step, or the next
// instruction would start at the wrong byte.
constexpr Step kDrop{Src::kDropped};

using S = Special;

// Each row has its spellings, a Special and its steps; with S::kNone the steps alone describe the
// command, in the operand order of the opcode row. One keyword may stand for several instructions:
// CFMC is opcode 76 with 0 to 9 and then opcode 70 with the picture, so 10 times 2 bytes plus 5
// makes 25. For the check keywords the step names only the first of six neighbouring opcodes, in
// the order ==, !=, <, >, <=, >=: 37 to 42, 43 to 48 and 56 to 61. Renumbering one of them breaks
// that run.
constexpr KeywordRow kBaseRows[] = {
    // Flow, program control and directives.
    {{"g", "Goto"}, S::kNone, {Op(11), kJ}},
    {{"Gosub", "gs"}, S::kNone, {Op(12), kJ}},
    {{"Return", "MacroEnd"}, S::kNone, {Op(13)}},
    {{"SkipStop"}, S::kNone, {Op(14)}},
    {{"SS", "SaveStatus"}, S::kNone, {Op(20), kT}},
    {{"AS", "AutoSave"}, S::kNone, {Op(21)}},
    {{"Sleep"}, S::kNone, {Op(105), kV}},
    {{"MemoryLoad"}, S::kNone, {Op(162)}},
    {{"MapLoad"}, S::kNone, {Op(181)}},
    {{"KeyWaitMovie"}, S::kNone, {Op(184)}},
    {{"KeyWait"}, S::kNone, {Op(185)}},
    {{"Program"}, S::kNone, {Op(240), kI, kI}},
    {{"$", "Label", "Macro"}, S::kLabel},
    {{"CompileLevel"}, S::kCompileLevel},
    {{"Alias"}, S::kAlias},
    {{"if"}, S::kIf},
    {{"else"}, S::kElse},
    {{"endif"}, S::kEndif},
    {{"Select"}, S::kSelect},
    {{"case"}, S::kCase},
    {{"break"}, S::kBreak},
    {{"continue"}, S::kContinue},
    {{"endselect"}, S::kEndselect},
    {{"SP", "SelectPrint"}, S::kSelectPrint},
    {{"SD", "SelectDefault"}, S::kNone, {Op(201), kB}},
    // Recollection scenes.
    {{"VS", "VideoStart", "RecS"}, S::kNone, {Op(2), kB}},
    {{"VSA", "VideoStartAnime"}, S::kNone, {Op(3), kB}},
    {{"VE", "VideoEnd"}, S::kNone, {Op(4)}},
    {{"RecE"}, S::kNone, {Op(4), kDrop}},
    // Flags and string variables.
    {{"FlagAdd"}, S::kNone, {Op(25), kFV, kI}},
    {{"FlagSub"}, S::kNone, {Op(26), kFV, kI}},
    {{"FlagMul"}, S::kNone, {Op(27), kFV, kI}},
    {{"FlagDiv"}, S::kNone, {Op(28), kFV, kI}},
    {{"FlagExc"}, S::kNone, {Op(29), kFV, kI}},
    {{"FlagSet"}, S::kNone, {Op(30), kFV, kI}},
    {{"StringSet"}, S::kNone, {Op(31), kVar, kT}},
    {{"S2SS", "S2SSet"}, S::kNone, {Op(32), kVar, kVar}},
    {{"S2SC", "S2SConnect"}, S::kNone, {Op(33), kVar, kVar}},
    {{"S2TC", "S2TextConnect"}, S::kNone, {Op(34), kVar, kT}},
    {{"FlagRand"}, S::kNone, {Op(35), kFV, kI, kI}},
    {{"FlagCg"}, S::kNone, {Op(36), kI}},
    {{"FlagCheck"}, S::kFlagCheck, {Op(37)}},
    {{"FlagCheckG", "FlagCheckGosub"}, S::kFlagCheck, {Op(43)}},
    {{"F2FAdd"}, S::kNone, {Op(49), kFV, kFV}},
    {{"F2FSub"}, S::kNone, {Op(50), kFV, kFV}},
    {{"F2FMul"}, S::kNone, {Op(51), kFV, kFV}},
    {{"F2FDiv"}, S::kNone, {Op(52), kFV, kFV}},
    {{"F2FExc"}, S::kNone, {Op(53), kFV, kFV}},
    {{"F2FSet"}, S::kNone, {Op(54), kFV, kFV}},
    {{"F2FRand"}, S::kNone, {Op(55), kFV, kI, kFV}},
    {{"F2FCheck"}, S::kF2FCheck, {Op(56)}},
    // Layers.
    {{"CF", "CgFull"}, S::kNone, {Op(70), kP}},
    {{"CFMC", "CgFullMidClear"},
     S::kNone,
     {Op(76), LitB(0), Op(76), LitB(1), Op(76), LitB(2), Op(76), LitB(3), Op(76), LitB(4),
      Op(76), LitB(5), Op(76), LitB(6), Op(76), LitB(7), Op(76), LitB(8), Op(76), LitB(9),
      Op(70), kP}},
    {{"CFC", "CgFullClear"}, S::kNone, {Op(71)}},
    {{"CM", "CgMid"}, S::kNone, {Op(72), kB, kI, kP}},
    {{"CMA", "CgMidAuto"}, S::kNone, {Op(73), kB, kP}},
    {{"CMM", "CgMidMove"}, S::kNone, {Op(74), kB, kI}},
    {{"CMXY", "CgMidXY"}, S::kNone, {Op(75), kB, kI, kI}},
    {{"CMC", "CgMidClear"}, S::kNone, {Op(76), kB}},
    {{"CMCA", "CgMidClearAll"},
     S::kNone,
     {Op(76), LitB(0), Op(76), LitB(1), Op(76), LitB(2), Op(76), LitB(3), Op(76), LitB(4),
      Op(76), LitB(5), Op(76), LitB(6), Op(76), LitB(7), Op(76), LitB(8), Op(76), LitB(9)}},
    // Transitions, effects and colour modes.
    {{"EF", "Effect"}, S::kEffect},
    {{"CModeFlash"}, S::kNone, {Op(78), kI, kI, kI, kI, kI, kI, kI}},
    {{"EFF", "EffectFlash"}, S::kNone, {Op(79), kS}},
    {{"EFS", "EffectShake"}, S::kNone, {Op(80), kS, kS, kS, kS}},
    {{"EFP", "EffectPattern"}, S::kNone, {Op(81), kP}},
    {{"EFSCR", "EffectScroll"}, S::kNone, {Op(82), kB, kP}},
    {{"EFE", "EffectEnv"}, S::kNone, {Op(83), kB}},
    {{"EFES", "EffectEnvStop"}, S::kNone, {Op(84)}},
    {{"EFESNC", "EffectEnvStopNoCreate"}, S::kNone, {Op(85)}},
    {{"CFill", "ColorFill"}, S::kNone, {Op(86), kB, kB, kB, kS, kS}},
    {{"CMode", "ColorMode"}, S::kNone, {Op(87), kI, kB, kB, kB}},
    {{"CModeDark", "ColorModeDark"}, S::kNone, {Op(87), LitI(1), kB, kB, kB}},
    {{"CModeLight", "ColorModeLight"}, S::kNone, {Op(87), LitI(2), kB, kB, kB}},
    {{"CModeSepia", "ColorModeSepia"}, S::kNone, {Op(87), LitI(3), LitB(0), LitB(0), LitB(0)}},
    {{"CModeMono", "ColorModeMono"}, S::kNone, {Op(87), LitI(4), LitB(0), LitB(0), LitB(0)}},
    {{"CModeNone", "ColorModeNone"}, S::kNone, {Op(87), LitI(0), LitB(0), LitB(0), LitB(0)}},
    {{"EFELA", "EffectEnvLoadAlpha"}, S::kNone, {Op(88), kT}},
    // Music, sound effects and ambient sounds.
    {{"MP", "MusicPlay"}, S::kNone, {Op(90), kB}},
    {{"MS", "MusicStop", "MM"}, S::kNone, {Op(91)}},
    {{"MSF", "MusicStopFade"}, S::kNone, {Op(92), kS}},
    {{"SEP", "SoundEffectPlay", "WavePlayDirect", "WPD"}, S::kNone, {Op(93), kT}},
    {{"SEPL", "SoundEffectPlayLoop", "WavePlayLoop", "WPL"}, S::kNone, {Op(94), kT}},
    {{"SEPLS", "SoundEffectPlayLoopStop", "WaveStop", "WS"}, S::kNone, {Op(95)}},
    {{"SEPLAD", "SoundEffectPlayLoopABCD"}, S::kNone, {Op(96), kS, kT}},
    {{"SEPLSAD", "SoundEffectPlayLoopStopABCD"}, S::kNone, {Op(97), kS}},
    {{"SEPLSADALL", "SoundEffectPlayLoopStopABCDALL"}, S::kNone, {Op(98)}},
    {{"SEPITCH", "SoundEffectPitch", "SETPITCH"}, S::kNone, {Op(99), kI}},
    {{"SEPITCHD", "SoundEffectPitchDefault", "SETPITCHD"}, S::kNone, {Op(100), kI}},
    // Movies.
    {{"PlayCutMovie"}, S::kNone, {Op(116), kS, kS, kS, kS, kS, kT}},
    {{"PlayCutMovieLoop"}, S::kNone, {Op(117), kS, kS, kS, kS, kS, kT}},
    {{"PlayMovieRateSet"}, S::kNone, {Op(118), kS, kI}},
    {{"PlayMoviePause"}, S::kNone, {Op(119), kS}},
    {{"ReleaseMovie"}, S::kNone, {Op(120)}},
    {{"MV", "Movie"},
     S::kNone,
     {Op(14), Op(116), LitS(0), LitS(0), LitS(0), LitS(1024), LitS(768), kT, Op(184), Op(120)}},
    // Animation switches, fonts and the message window.
    {{"AnimeFullOn"}, S::kNone, {Op(106)}},
    {{"AnimeFullOff"}, S::kNone, {Op(107)}},
    {{"AnimeMepachiOn"}, S::kNone, {Op(108)}},
    {{"AnimeMepachiOff"}, S::kNone, {Op(109)}},
    {{"AnimeKutiOn"}, S::kNone, {Op(110)}},
    {{"AnimeKutiOff"}, S::kNone, {Op(111)}},
    {{"FontSize"}, S::kNone, {Op(112), kB}},
    {{"FontChange"}, S::kNone, {Op(113), kT}},
    {{"FontSetName"}, S::kNone, {Op(114), kT}},
    {{"FontReset"}, S::kNone, {Op(115)}},
    {{"AntiAliasSet"}, S::kNone, {Op(123), kB}},
    {{"MessageWindowSet"}, S::kNone, {Op(124), kB}},
    {{"SMTIME", "SetMepachiTime"}, S::kNone, {Op(125), kI, kI, kI}},
    // Events and queries.
    {{"EventInit"}, S::kNone, {Op(126)}},
    {{"EventSet"}, S::kNone, {Op(127), kI, kI, kI, kI, kI, kI}},
    {{"EventStart"}, S::kNone, {Op(183)}},
    {{"timeGetTime", "TimeGet"}, S::kNone, {Op(128), kFV}},
    {{"GetSEPPlayNow", "GSEPN"}, S::kNone, {Op(129), kFV}},
    {{"SaveGetDate"}, S::kNone, {Op(156), kVar, kI}},
    {{"SaveGetTitle"}, S::kNone, {Op(157), kVar, kI}},
    {{"SaveGetMemo"}, S::kNone, {Op(158), kVar, kI}},
    {{"ConfigGetEffect"}, S::kNone, {Op(159), kFV}},
    {{"SkipGet"}, S::kNone, {Op(160), kFV}},
    {{"CtrlGet"}, S::kNone, {Op(161), kFV}},
    // Free text.
    {{"TextInit"}, S::kNone, {Op(140), kI, kI}},
    {{"TextOutSet"}, S::kNone, {Op(141), kI, kI, kI, kI}},
    {{"TextOut"}, S::kNone, {Op(142), kI, kI, kI, kI, kVT}},
    {{"TOD", "TextOutDefault"}, S::kNone, {Op(143), kT}},
    {{"TextDraw"}, S::kNone, {Op(144), kI, kI, kI, kI}},
    {{"TDD", "TextDrawDefault"}, S::kNone, {Op(145)}},
    {{"TextDrawFlag"}, S::kNone, {Op(146), kV, kV, kI, kI}},
    // Work pictures.
    {{"CgLoad"}, S::kNone, {Op(147), kI, kP}},
    {{"CgDrawInit"}, S::kNone, {Op(148)}},
    {{"CgInitRect"}, S::kNone, {Op(149), kV, kV, kV, kV}},
    {{"CgDraw"}, S::kNone, {Op(150), kB}},
    {{"CgShow"}, S::kNone, {Op(151), kV, kV, kV, kV}},
    {{"CgDrawKey"}, S::kNone, {Op(152), kI, kV, kV, kV, kV, kV, kV}},
    {{"CgDrawColorDodge", "CgDrawCD"}, S::kNone, {Op(153), kI, kV, kV, kV, kV, kV, kV}},
    {{"CgDrawBlendPattern", "CgDrawBP"},
     S::kNone,
     {Op(154), kI, kV, kV, kV, kV, kV, kV, kV, kV}},
    {{"DrawMessageWindow", "DrawMW"}, S::kNone, {Op(155)}},
};

// Spellings may repeat those of the base rows with another meaning: CFill takes five arguments
// there but three here, the last two being fixed at 0. CB clears only 0 to 4, where CFMC clears 0
// to 9. Rows with two opcodes give the flag-to-flag form first and the flag-to-number form second,
// so FlagSet has 54 then 30, and JP has 59 then 40, both meaning greater than. Swapping a pair
// would make the second operand decode as the wrong kind. The declined rows hold a reason in a
// literal with no opcode before it, so that step isn't code.
constexpr KeywordRow kNewSyntaxRows[] = {
    {{"CB", "CgBg"},
     S::kNone,
     {Op(76), LitB(0), Op(76), LitB(1), Op(76), LitB(2), Op(76), LitB(3), Op(76), LitB(4),
      Op(70), kP}},
    {{"CMA", "CgMidAuto"}, S::kNewCgMidAuto},
    {{"V"}, S::kNewEffect},
    {{"CM", "CgMid"}, S::kNewCgMid},
    {{"RT", "ReturnTitle"}, S::kNone, {Op(240), LitI(1), LitI(0)}},
    {{"CMD", "CgMidDelete"}, S::kNewCgMidDelete},
    {{"RecordStart", "RecS"}, S::kNone, {Op(2), kB}},
    {{"Wait", "W"}, S::kNewWait},
    {{"FlagStand", "FS"}, S::kNone, {Op(30), kF, LitI(1)}},
    {{"FlagSet", "FSet"}, S::kNewFlagPick, {Op(54), Op(30)}},
    {{"FlagAdd", "FAdd"}, S::kNewFlagPick, {Op(49), Op(25)}},
    {{"FlagSub", "FSub"}, S::kNewFlagPick, {Op(50), Op(26)}},
    {{"FlagInc", "FInc"}, S::kNone, {Op(25), kF, LitI(1)}},
    {{"FlagDec", "FDec"}, S::kNone, {Op(26), kF, LitI(1)}},
    {{"FlagClear", "FC"}, S::kNone, {Op(30), kF, LitI(0)}},
    {{"if"}, S::kNewIf},
    {{"else"}, S::kElse},
    {{"endif"}, S::kEndif},
    {{"Select"}, S::kNewSelect},
    {{"case"}, S::kCase},
    {{"continue"}, S::kContinue},
    {{"break"}, S::kBreak},
    {{"endselect"}, S::kEndselect},
    {{"JP"}, S::kNewJump, {Op(59), Op(40)}},
    {{"JPZ"}, S::kNewJump, {Op(61), Op(42)}},
    {{"JZ"}, S::kNewJump, {Op(56), Op(37)}},
    {{"JNZ"}, S::kNewJump, {Op(57), Op(38)}},
    {{"JMI"}, S::kNewJump, {Op(58), Op(39)}},
    {{"JMZ"}, S::kNewJump, {Op(60), Op(41)}},
    {{"CFill", "ColorFill", "CFDark"}, S::kNone, {Op(86), kB, kB, kB, LitS(0), LitS(0)}},
    {{"RecordEnd", "RecE"}, S::kNone, {Op(4), kDrop}},
    {{"SS", "SaveStatus"}, S::kNone, {Op(20), kT}},
    {{"SkipStop", "SkSt"}, S::kNone, {Op(14)}},
    {{"Flag"}, S::kNewFlag},
    {{"FlagMul", "FMul"}, S::kNewDeclined, {LitI(kDeclinedMul)}},
    {{"FlagDiv", "FDiv"}, S::kNewDeclined, {LitI(kDeclinedDiv)}},
    {{"FlagExc", "FExc"}, S::kNewDeclined, {LitI(kDeclinedExc)}},
    {{"FlagRnd", "FRnd"}, S::kNewDeclined, {LitI(kDeclinedRnd)}},
    {{"JSP", "JSPZ", "JSZ", "JSNZ"}, S::kNewDeclined, {LitI(kDeclinedJumpSub)}},
    {{"JSMI", "JSME"}, S::kNewDeclined, {LitI(kDeclinedJumpSub)}},
};

// The number that opens a row is its key and doesn't appear among the steps, which spell out the
// instructions in full. Row 90 is opcode 78 with seven 4-byte values, then opcode 77 with one
// byte: 29 plus 2 makes 31 bytes. Rows 91 and 92 differ only in having their first two values
// swapped, 0 and 30 against 30 and 0. The count of literals has to equal the operand count of the
// opcode, as nothing here checks it.
constexpr Expansion kEffectExpansions[] = {
    {90, {Op(78), LitI(0), LitI(0), LitI(0), LitI(220), LitI(220), LitI(220), LitI(200), Op(77),
          LitB(23)}},
    {91, {Op(80), LitS(0), LitS(30), LitS(80), LitS(400)}},
    {92, {Op(80), LitS(30), LitS(0), LitS(80), LitS(400)}},
    {93, {Op(78), LitI(0), LitI(0), LitI(0), LitI(220), LitI(220), LitI(220), LitI(10), Op(77),
          LitB(21)}},
    {94, {Op(81), LitPic("pef_clo")}},
    {95, {Op(81), LitPic("pef_cir")}},
};

// The keys are separate from those above, although 20 and 21 have the same steps as 91 and 92
// there, so a change to one shake doesn't reach its twin. In row 19 the 21 is the operand of
// opcode 77 and has nothing to do with the row whose key is 21.
constexpr Expansion kNewEffectExpansions[] = {
    {15, {Op(79), LitS(32), Op(77), LitB(23)}},
    {19, {Op(77), LitB(21)}},
    {20, {Op(80), LitS(0), LitS(30), LitS(80), LitS(400)}},
    {21, {Op(80), LitS(30), LitS(0), LitS(80), LitS(400)}},
};

// Keywords are ASCII; a token with any other byte matches none, so folding
// ASCII letters alone is lstrcmpiA's comparison here.
constexpr size_t kLongestKeyword = 40;

// Copies token to out in lower case and gives its length; out gets no terminator, so it must be
// used together with length. On false, length is untouched and out may be partly written. An empty
// token succeeds with length 0 and then matches no row, since no spelling is empty.
bool FoldKeyword(const char* token, char (&out)[kLongestKeyword + 1], size_t* length) {
  size_t n = 0;
  for (; token[n]; ++n) {
    // The check runs only while another character is waiting, so a token of exactly 40 characters
    // passes and one of 41 fails before anything is written past the limit. The longest spelling
    // in the tables has 30 characters; one above 40 could be indexed but never found.
    if (n == kLongestKeyword) return false;
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative
    // numbers, and the test below would let them through.
    unsigned char c = static_cast<unsigned char>(token[n]);
    if (c >= 0x80) return false;
    // Only A to Z move, by the fixed distance of 32: G is 71 and becomes 103, which is g. Digits
    // and signs such as $ stay as they are.
    out[n] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  *length = n;
  return true;
}

// Folded spellings and the row of each; the first row of a spelling wins.
struct KeywordIndex {
  // Owns the characters that the keys of rows look at. A deque doesn't move its elements when it
  // grows at the end; in a vector, short strings kept inside the string object would move and
  // leave the keys dangling.
  std::deque<std::string> folded;
  // Several spellings can lead to the same row. Because the keys are views into folded, a copy of
  // the whole index would still point into the original's strings, so the index should be moved,
  // not copied.
  std::unordered_map<std::string_view, const KeywordRow*> rows;
};

// The index keeps the addresses of the rows, so the span has to refer to storage that outlives it,
// as the two constexpr tables do.
KeywordIndex BuildIndex(std::span<const KeywordRow> rows) {
  KeywordIndex index;
  for (const KeywordRow& row : rows) {
    for (const char* spelling : row.spellings) {
      // A row with fewer spellings than its list has room for leaves null pointers in the rest.
      if (!spelling) continue;
      std::string& folded = index.folded.emplace_back();
      // This must fold exactly as FoldKeyword does, or a spelling would be stored in a form no
      // token can produce.
      for (const char* p = spelling; *p; ++p) {
        folded += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
      }
      // The string has to be finished before this line, since the key is a view of its present
      // characters and length. emplace leaves an existing key alone, which is what keeps the first
      // row; the string of a repeated spelling then stays in folded without use.
      index.rows.emplace(folded, &row);
    }
  }
  return index;
}

// Gives nullptr for a null token, for one that can't be folded and for one that isn't in the
// index, so callers can't tell these cases apart.
const KeywordRow* Find(const KeywordIndex& index, const char* token) {
  if (!token) return nullptr;
  char folded[kLongestKeyword + 1];
  size_t n = 0;
  if (!FoldKeyword(token, folded, &n)) return nullptr;
  // The view takes its length from n because the buffer has no terminator. Looking up by view also
  // avoids building a string for each token.
  auto it = index.rows.find(std::string_view(folded, n));
  return it == index.rows.end() ? nullptr : it->second;
}

}  // namespace

// Any byte value is a valid index, so no range check is needed. The reference points into the
// constant table and stays good for the whole run.
const OpcodeInfo& Opcode(uint8_t op) { return kOpcodes[op]; }

// Both spans look straight at the constant arrays, so nothing is copied and the caller has nothing
// to free.
std::span<const Expansion> EffectExpansions() { return kEffectExpansions; }
std::span<const Expansion> NewEffectExpansions() { return kNewEffectExpansions; }

// The rows come in table order with repeated spellings still in them; the rule that the first row
// wins applies only in the Find functions.
std::span<const KeywordRow> BaseKeywords() { return kBaseRows; }
std::span<const KeywordRow> NewSyntaxKeywords() { return kNewSyntaxRows; }

const KeywordRow* FindBaseKeyword(const char* token) {
  // Built on the first call and reused afterwards. C++ makes the initialization of a local static
  // happen once even when several threads arrive together, and the const index is only read after
  // that.
  static const KeywordIndex index = BuildIndex(kBaseRows);
  return Find(index, token);
}

// Searches the new syntax rows alone and doesn't fall back to the base ones. Sleep, for instance,
// gives nullptr here although FindBaseKeyword knows it, so a caller that wants both sets has to
// ask both and choose the order. For CM, which is in both, that order decides which row applies.
const KeywordRow* FindNewSyntaxKeyword(const char* token) {
  static const KeywordIndex index = BuildIndex(kNewSyntaxRows);
  return Find(index, token);
}
