// Every spelling of both keyword tables with the bytes it compiles to; each
// result must also read back exactly by the opcode layouts the machine uses.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "script/code_listing.h"
#include "script/command_table.h"
#include "tests/script/compile_fixture.h"

namespace {

// Compiles a small source for each spelling of the two keyword tables, compares the bytes, then
// decodes them again with the instruction layouts. The rows of kRows carry the source, the
// expected code and the expected result; one test walks them through the compiler, and another
// checks that the tables hold no spelling without a row. The remaining tests cover what a single
// row can't show: log texts, refused sources and line numbers. A change to a keyword's spelling or
// bytes therefore has to be matched in kRows.
struct Row {
  // May differ in case from the word in source: the rows that write effect and EFFECT both stand
  // for Effect, and the one with v 21 stands for V. The coverage test compares this text exactly,
  // so it has to be written as the table has it.
  const char* spelling;  // the table spelling this case stands for
  // The same word can mean something else after the header: CMA writes 49 and takes the layer
  // number first without it, but writes 82 and takes the picture name first with it.
  bool new_syntax;       // compiled after the header keyword
  // Jump rows include their label, after the jump or before it, because the target is part of the
  // expected bytes. In a Select with one case, continue goes back to 12, where the Select starts,
  // and break goes to 12 + 6 + 2 + 5 = 25, or 19 in hex.
  const char* source;
  // A flag operand is a byte for its kind, 3E for f and 3F for g, then two bytes for its number,
  // so f3 is 3E 0300. Where a command takes either a flag or a plain number, the number is marked
  // 41 and fills four bytes: Sleep 1500 gives 41 DC050000.
  std::string code;  // the code without its end opcode
  // Left out by the rows that compile. The Flag row sets it, and its empty code is then not looked
  // at.
  int result = kCompileDone;
};

// Ten two-byte commands that clear layers 0 to 9, with the same 4C that CMC writes for one layer.
// CMCA is exactly this, and CFMC puts it before its picture command. It must stay above kRows,
// whose rows are built from it at start-up: such objects in one file are initialised in the order
// they are written.
const std::string kTen = Hex("4C00 4C01 4C02 4C03 4C04 4C05 4C06 4C07 4C08 4C09");

// Numbers are little-endian, and jump targets count from 12 bytes before the first command. Goto
// takes 5 bytes, so a label behind it is at 12 + 5 = 17, or 11 in hex; a label in front is at 12,
// or 0C. An if writes the opposite test and jumps over its block when the condition fails: == 3
// becomes 26, the byte JNZ writes, with target 12 + 12 = 24, or 18. Comparing two flags takes one
// byte less, hence 17. Texts appear as numbers counted from 0.
const Row kRows[] = {
    // Flow, program control and directives.
    {"g", false, "g x\n$ x", Hex("0B 11000000")},
    {"Goto", false, "Goto x\n$ x", Hex("0B 11000000")},
    {"Gosub", false, "Gosub x\n$ x", Hex("0C 11000000")},
    {"gs", false, "gs x\n$ x", Hex("0C 11000000")},
    {"Return", false, "Return", Hex("0D")},
    {"MacroEnd", false, "MacroEnd", Hex("0D")},
    {"SkipStop", false, "SkipStop", Hex("0E")},
    {"SS", false, "SS title", Hex("14 00000000")},
    {"SaveStatus", false, "SaveStatus title", Hex("14 00000000")},
    {"AS", false, "AS", Hex("15")},
    {"AutoSave", false, "AutoSave", Hex("15")},
    {"Sleep", false, "Sleep 1500", Hex("69 41 DC050000")},
    {"Sleep", false, "Sleep f3", Hex("69 3E 0300")},
    {"Sleep", false, "Sleep G3", Hex("69 3F 0300")},
    {"MemoryLoad", false, "MemoryLoad", Hex("A2")},
    {"MapLoad", false, "MapLoad", Hex("B5")},
    {"KeyWaitMovie", false, "KeyWaitMovie", Hex("B8")},
    {"KeyWait", false, "KeyWait", Hex("B9")},
    {"Program", false, "Program 1 0", Hex("F0 01000000 00000000")},
    {"$", false, "$ x\nGoto x", Hex("0B 0C000000")},
    {"Label", false, "Label x\nGoto x", Hex("0B 0C000000")},
    {"Macro", false, "Macro x\nGoto x", Hex("0B 0C000000")},
    {"CompileLevel", false, "CompileLevel 1\nCF nothere", Hex("46 00000000")},
    {"Alias", false, "Alias m f3\nFlagSet m 1", Hex("1E 3E0300 01000000")},
    {"if", false, "if f1 == 3\nendif", Hex("26 3E0100 03000000 18000000")},
    {"if", false, "if f1 = 3\nendif", Hex("26 3E0100 03000000 18000000")},
    {"if", false, "if f1 > 3\nendif", Hex("29 3E0100 03000000 18000000")},
    {"if", false, "if f1 <= g3\nendif", Hex("3B 3E0100 3F0300 17000000")},
    {"if", false, "if c4 >= 3\nendif", Hex("27 420400 03000000 18000000")},
    {"if", false, "if 5 != f2\nendif", Hex("38 3E0500 3E0200 17000000")},
    {"else", false, "if f1 != 2\nelse\nendif", Hex("25 3E0100 02000000 1D000000 0B 1D000000")},
    {"endif", false, "if f1 == 3\nendif", Hex("26 3E0100 03000000 18000000")},
    {"Select", false, "Select\ncase a\nendselect", Hex("C8 01 00000000 C9 01")},
    {"case", false, "Select\ncase a\ncase b\nendselect", Hex("C8 02 00000000 01000000 C9 01 C9 02")},
    {"break", false, "Select\ncase a\nbreak\nendselect", Hex("C8 01 00000000 C9 01 0B 19000000")},
    {"continue", false, "Select\ncase a\ncontinue\nendselect",
     Hex("C8 01 00000000 C9 01 0B 0C000000")},
    {"endselect", false, "Select\ncase a\nendselect", Hex("C8 01 00000000 C9 01")},
    {"SP", false, "SP a b end", Hex("C8 02 00000000 01000000")},
    {"SelectPrint", false, "SelectPrint a END", Hex("C8 01 00000000")},
    {"SD", false, "SD 2", Hex("C9 02")},
    {"SelectDefault", false, "SelectDefault 2", Hex("C9 02")},
    // Recollection scenes.
    {"VS", false, "VS 3", Hex("02 03")},
    {"VideoStart", false, "VideoStart 3", Hex("02 03")},
    {"RecS", false, "RecS 3", Hex("02 03")},
    {"VSA", false, "VSA 3", Hex("03 03")},
    {"VideoStartAnime", false, "VideoStartAnime 3", Hex("03 03")},
    {"VE", false, "VE", Hex("04")},
    {"VideoEnd", false, "VideoEnd", Hex("04")},
    {"RecE", false, "RecE 3", Hex("04")},
    // Flags and string variables.
    {"FlagAdd", false, "FlagAdd f1 5", Hex("19 3E0100 05000000")},
    {"FlagSub", false, "FlagSub f1 5", Hex("1A 3E0100 05000000")},
    {"FlagMul", false, "FlagMul f1 5", Hex("1B 3E0100 05000000")},
    {"FlagDiv", false, "FlagDiv F1 5", Hex("1C 3E0100 05000000")},
    {"FlagExc", false, "FlagExc g1 5", Hex("1D 3F0100 05000000")},
    {"FlagSet", false, "FlagSet G2 7", Hex("1E 3F0200 07000000")},
    {"StringSet", false, "StringSet s1 hi", Hex("1F 0100 00000000")},
    {"S2SS", false, "S2SS s1 S2", Hex("20 0100 0200")},
    {"S2SSet", false, "S2SSet s1 s2", Hex("20 0100 0200")},
    {"S2SC", false, "S2SC s1 s2", Hex("21 0100 0200")},
    {"S2SConnect", false, "S2SConnect s1 s2", Hex("21 0100 0200")},
    {"S2TC", false, "S2TC s1 hi", Hex("22 0100 00000000")},
    {"S2TextConnect", false, "S2TextConnect s1 hi", Hex("22 0100 00000000")},
    {"FlagRand", false, "FlagRand f1 1 6", Hex("23 3E0100 01000000 06000000")},
    {"FlagCg", false, "FlagCg 5", Hex("24 05000000")},
    {"FlagCheck", false, "FlagCheck f5 >= 10 here\n$ here", Hex("2A 3E0500 0A000000 18000000")},
    {"FlagCheck", false, "FlagCheck C5 >= 10 x\n$ x", Hex("2A 420500 0A000000 18000000")},
    {"FlagCheck", false, "FlagCheck v5 = 1 x\n$ x", Hex("25 430500 01000000 18000000")},
    {"FlagCheck", false, "FlagCheck x5 < 1 x\n$ x", Hex("27 430500 01000000 18000000")},
    {"FlagCheckG", false, "FlagCheckG g1 != 2 x\n$ x", Hex("2C 3F0100 02000000 18000000")},
    {"FlagCheckGosub", false, "FlagCheckGosub f1 <= 2 x\n$ x",
     Hex("2F 3E0100 02000000 18000000")},
    {"F2FAdd", false, "F2FAdd f1 g2", Hex("31 3E0100 3F0200")},
    {"F2FSub", false, "F2FSub f1 g2", Hex("32 3E0100 3F0200")},
    {"F2FMul", false, "F2FMul f1 g2", Hex("33 3E0100 3F0200")},
    {"F2FDiv", false, "F2FDiv f1 g2", Hex("34 3E0100 3F0200")},
    {"F2FExc", false, "F2FExc f1 g2", Hex("35 3E0100 3F0200")},
    {"F2FSet", false, "F2FSet G1 F2", Hex("36 3F0100 3E0200")},
    {"F2FRand", false, "F2FRand f1 5 f2", Hex("37 3E0100 05000000 3E0200")},
    {"F2FCheck", false, "F2FCheck g1 != f2 there\n$ there", Hex("39 3F0100 3E0200 17000000")},
    {"F2FCheck", false, "F2FCheck x1 > G2 y\n$ y", Hex("3B 3E0100 3F0200 17000000")},
    // Layers.
    {"CF", false, "CF bg", Hex("46 00000000")},
    {"CgFull", false, "CgFull bg", Hex("46 00000000")},
    {"CFMC", false, "CFMC bg", kTen + Hex("46 00000000")},
    {"CgFullMidClear", false, "CgFullMidClear bg", kTen + Hex("46 00000000")},
    {"CFC", false, "CFC", Hex("47")},
    {"CgFullClear", false, "CgFullClear", Hex("47")},
    {"CM", false, "CM 1 200 ch", Hex("48 01 C8000000 00000000")},
    {"CgMid", false, "CgMid 1 -8 ch", Hex("48 01 F8FFFFFF 00000000")},
    {"CMA", false, "CMA 1 ch", Hex("49 01 00000000")},
    {"CgMidAuto", false, "CgMidAuto 1 ch", Hex("49 01 00000000")},
    {"CMM", false, "CMM 1 300", Hex("4A 01 2C010000")},
    {"CgMidMove", false, "CgMidMove 1 300", Hex("4A 01 2C010000")},
    {"CMXY", false, "CMXY 1 10 20", Hex("4B 01 0A000000 14000000")},
    {"CgMidXY", false, "CgMidXY 1 10 20", Hex("4B 01 0A000000 14000000")},
    {"CMC", false, "CMC 2", Hex("4C 02")},
    {"CgMidClear", false, "CgMidClear 2", Hex("4C 02")},
    {"CMCA", false, "CMCA", kTen},
    {"CgMidClearAll", false, "CgMidClearAll", kTen},
    // Transitions, effects and colour modes.
    {"EF", false, "EF 20", Hex("4D 14")},
    {"Effect", false, "Effect 20", Hex("4D 14")},
    {"Effect", false, "effect 5", Hex("4D 05")},
    {"Effect", false, "EFFECT 5", Hex("4D 05")},
    {"EF", false, "EF 90",
     Hex("4E 00000000 00000000 00000000 DC000000 DC000000 DC000000 C8000000 4D 17")},
    {"EF", false, "EF 91", Hex("50 0000 1E00 5000 9001")},
    {"EF", false, "EF 92", Hex("50 1E00 0000 5000 9001")},
    {"EF", false, "EF 93",
     Hex("4E 00000000 00000000 00000000 DC000000 DC000000 DC000000 0A000000 4D 15")},
    {"EF", false, "EF 94", Hex("51 00000000")},
    {"EF", false, "EF 95\nSS pef_cir", Hex("51 00000000 14 00000000")},
    {"CModeFlash", false, "CModeFlash 1 2 3 4 5 6 7",
     Hex("4E 01000000 02000000 03000000 04000000 05000000 06000000 07000000")},
    {"EFF", false, "EFF 100", Hex("4F 6400")},
    {"EffectFlash", false, "EffectFlash 100", Hex("4F 6400")},
    {"EFS", false, "EFS 1 2 3 4", Hex("50 0100 0200 0300 0400")},
    {"EffectShake", false, "EffectShake 1 2 3 4", Hex("50 0100 0200 0300 0400")},
    {"EFP", false, "EFP pat", Hex("51 00000000")},
    {"EffectPattern", false, "EffectPattern pat", Hex("51 00000000")},
    {"EFSCR", false, "EFSCR 1 pic", Hex("52 01 00000000")},
    {"EffectScroll", false, "EffectScroll 1 pic", Hex("52 01 00000000")},
    {"EFE", false, "EFE 2", Hex("53 02")},
    {"EffectEnv", false, "EffectEnv 2", Hex("53 02")},
    {"EFES", false, "EFES", Hex("54")},
    {"EffectEnvStop", false, "EffectEnvStop", Hex("54")},
    {"EFESNC", false, "EFESNC", Hex("55")},
    {"EffectEnvStopNoCreate", false, "EffectEnvStopNoCreate", Hex("55")},
    {"CFill", false, "CFill 1 2 3 100 200", Hex("56 01 02 03 6400 C800")},
    {"ColorFill", false, "ColorFill 1 2 3 100 200", Hex("56 01 02 03 6400 C800")},
    {"CMode", false, "CMode 2 1 2 3", Hex("57 02000000 01 02 03")},
    {"ColorMode", false, "ColorMode 2 1 2 3", Hex("57 02000000 01 02 03")},
    {"CModeDark", false, "CModeDark 1 2 3", Hex("57 01000000 01 02 03")},
    {"ColorModeDark", false, "ColorModeDark 1 2 3", Hex("57 01000000 01 02 03")},
    {"CModeLight", false, "CModeLight 1 2 3", Hex("57 02000000 01 02 03")},
    {"ColorModeLight", false, "ColorModeLight 1 2 3", Hex("57 02000000 01 02 03")},
    {"CModeSepia", false, "CModeSepia\nSkipStop", Hex("57 03000000 00 00 00 0E")},
    {"ColorModeSepia", false, "ColorModeSepia", Hex("57 03000000 00 00 00")},
    {"CModeMono", false, "CModeMono", Hex("57 04000000 00 00 00")},
    {"ColorModeMono", false, "ColorModeMono", Hex("57 04000000 00 00 00")},
    {"CModeNone", false, "CModeNone", Hex("57 00000000 00 00 00")},
    {"ColorModeNone", false, "ColorModeNone", Hex("57 00000000 00 00 00")},
    {"EFELA", false, "EFELA alpha", Hex("58 00000000")},
    {"EffectEnvLoadAlpha", false, "EffectEnvLoadAlpha alpha", Hex("58 00000000")},
    // Music, sound effects and ambient sounds.
    {"MP", false, "MP 3", Hex("5A 03")},
    {"MusicPlay", false, "MusicPlay 3", Hex("5A 03")},
    {"MS", false, "MS", Hex("5B")},
    {"MusicStop", false, "MusicStop", Hex("5B")},
    {"MM", false, "MM", Hex("5B")},
    {"MSF", false, "MSF 1000", Hex("5C E803")},
    {"MusicStopFade", false, "MusicStopFade 1000", Hex("5C E803")},
    {"SEP", false, "SEP se", Hex("5D 00000000")},
    {"SoundEffectPlay", false, "SoundEffectPlay se", Hex("5D 00000000")},
    {"WavePlayDirect", false, "WavePlayDirect se", Hex("5D 00000000")},
    {"WPD", false, "WPD se", Hex("5D 00000000")},
    {"SEPL", false, "SEPL se", Hex("5E 00000000")},
    {"SoundEffectPlayLoop", false, "SoundEffectPlayLoop se", Hex("5E 00000000")},
    {"WavePlayLoop", false, "WavePlayLoop se", Hex("5E 00000000")},
    {"WPL", false, "WPL se", Hex("5E 00000000")},
    {"SEPLS", false, "SEPLS", Hex("5F")},
    {"SoundEffectPlayLoopStop", false, "SoundEffectPlayLoopStop", Hex("5F")},
    {"WaveStop", false, "WaveStop", Hex("5F")},
    {"WS", false, "WS", Hex("5F")},
    {"SEPLAD", false, "SEPLAD 2 amb", Hex("60 0200 00000000")},
    {"SoundEffectPlayLoopABCD", false, "SoundEffectPlayLoopABCD 2 amb", Hex("60 0200 00000000")},
    {"SEPLSAD", false, "SEPLSAD 2", Hex("61 0200")},
    {"SoundEffectPlayLoopStopABCD", false, "SoundEffectPlayLoopStopABCD 2", Hex("61 0200")},
    {"SEPLSADALL", false, "SEPLSADALL", Hex("62")},
    {"SoundEffectPlayLoopStopABCDALL", false, "SoundEffectPlayLoopStopABCDALL", Hex("62")},
    {"SEPITCH", false, "SEPITCH 22050", Hex("63 22560000")},
    {"SoundEffectPitch", false, "SoundEffectPitch 22050", Hex("63 22560000")},
    {"SETPITCH", false, "SETPITCH 22050", Hex("63 22560000")},
    {"SEPITCHD", false, "SEPITCHD 2", Hex("64 02000000")},
    {"SoundEffectPitchDefault", false, "SoundEffectPitchDefault 2", Hex("64 02000000")},
    {"SETPITCHD", false, "SETPITCHD 2", Hex("64 02000000")},
    // Movies.
    {"PlayCutMovie", false, "PlayCutMovie 1 10 20 320 240 op",
     Hex("74 0100 0A00 1400 4001 F000 00000000")},
    {"PlayCutMovieLoop", false, "PlayCutMovieLoop 1 10 20 320 240 op",
     Hex("75 0100 0A00 1400 4001 F000 00000000")},
    {"PlayMovieRateSet", false, "PlayMovieRateSet 1 2", Hex("76 0100 02000000")},
    {"PlayMoviePause", false, "PlayMoviePause 1", Hex("77 0100")},
    {"ReleaseMovie", false, "ReleaseMovie", Hex("78")},
    {"MV", false, "MV op01", Hex("0E 74 0000 0000 0000 0004 0003 00000000 B8 78")},
    {"Movie", false, "Movie op01", Hex("0E 74 0000 0000 0000 0004 0003 00000000 B8 78")},
    // Animation switches, fonts and the message window.
    {"AnimeFullOn", false, "AnimeFullOn", Hex("6A")},
    {"AnimeFullOff", false, "AnimeFullOff", Hex("6B")},
    {"AnimeMepachiOn", false, "AnimeMepachiOn", Hex("6C")},
    {"AnimeMepachiOff", false, "AnimeMepachiOff", Hex("6D")},
    {"AnimeKutiOn", false, "AnimeKutiOn", Hex("6E")},
    {"AnimeKutiOff", false, "AnimeKutiOff", Hex("6F")},
    {"FontSize", false, "FontSize 24", Hex("70 18")},
    {"FontChange", false, "FontChange f", Hex("71 00000000")},
    {"FontSetName", false, "FontSetName face", Hex("72 00000000")},
    {"FontReset", false, "FontReset", Hex("73")},
    {"AntiAliasSet", false, "AntiAliasSet 1", Hex("7B 01")},
    {"MessageWindowSet", false, "MessageWindowSet 2", Hex("7C 02")},
    {"SMTIME", false, "SMTIME 1 2 3", Hex("7D 01000000 02000000 03000000")},
    {"SetMepachiTime", false, "SetMepachiTime 1 2 3", Hex("7D 01000000 02000000 03000000")},
    // Events and queries.
    {"EventInit", false, "EventInit", Hex("7E")},
    {"EventSet", false, "EventSet 1 2 3 4 5 6",
     Hex("7F 01000000 02000000 03000000 04000000 05000000 06000000")},
    {"EventStart", false, "EventStart", Hex("B7")},
    {"timeGetTime", false, "timeGetTime f10", Hex("80 3E0A00")},
    {"TimeGet", false, "TimeGet g10", Hex("80 3F0A00")},
    {"GetSEPPlayNow", false, "GetSEPPlayNow f1", Hex("81 3E0100")},
    {"GSEPN", false, "GSEPN f1", Hex("81 3E0100")},
    {"SaveGetDate", false, "SaveGetDate s1 3", Hex("9C 0100 03000000")},
    {"SaveGetTitle", false, "SaveGetTitle s1 3", Hex("9D 0100 03000000")},
    {"SaveGetMemo", false, "SaveGetMemo s1 3", Hex("9E 0100 03000000")},
    {"ConfigGetEffect", false, "ConfigGetEffect f1", Hex("9F 3E0100")},
    {"SkipGet", false, "SkipGet f1", Hex("A0 3E0100")},
    {"CtrlGet", false, "CtrlGet f1", Hex("A1 3E0100")},
    // Free text.
    {"TextInit", false, "TextInit 1 2", Hex("8C 01000000 02000000")},
    {"TextOutSet", false, "TextOutSet 1 2 3 4", Hex("8D 01000000 02000000 03000000 04000000")},
    {"TextOut", false, "TextOut 0 0 640 480 s3",
     Hex("8E 00000000 00000000 80020000 E0010000 44 0300")},
    {"TextOut", false, "TextOut 0 0 640 480 hello",
     Hex("8E 00000000 00000000 80020000 E0010000 45 00000000")},
    {"TOD", false, "TOD hi", Hex("8F 00000000")},
    {"TextOutDefault", false, "TextOutDefault hi", Hex("8F 00000000")},
    {"TextDraw", false, "TextDraw 1 2 3 4", Hex("90 01000000 02000000 03000000 04000000")},
    {"TDD", false, "TDD", Hex("91")},
    {"TextDrawDefault", false, "TextDrawDefault", Hex("91")},
    {"TextDrawFlag", false, "TextDrawFlag f1 g2 3 4", Hex("92 3E0100 3F0200 03000000 04000000")},
    // A number there is the place itself.
    {"TextDrawFlag", false, "TextDrawFlag 100 g2 3 4", Hex("92 41 64000000 3F0200 03000000 04000000")},
    // Work pictures.
    {"CgLoad", false, "CgLoad 1 pic", Hex("93 01000000 00000000")},
    {"CgDrawInit", false, "CgDrawInit", Hex("94")},
    {"CgInitRect", false, "CgInitRect 1 2 f3 4", Hex("95 41 01000000 41 02000000 3E 0300 41 04000000")},
    {"CgDraw", false, "CgDraw 5", Hex("96 05")},
    {"CgShow", false, "CgShow 1 2 3 g4", Hex("97 41 01000000 41 02000000 41 03000000 3F 0400")},
    {"CgDrawKey", false, "CgDrawKey 1 2 3 4 5 6 7",
     Hex("98 01000000 41 02000000 41 03000000 41 04000000 41 05000000 41 06000000 41 07000000")},
    {"CgDrawColorDodge", false, "CgDrawColorDodge 1 2 3 4 5 6 7",
     Hex("99 01000000 41 02000000 41 03000000 41 04000000 41 05000000 41 06000000 41 07000000")},
    {"CgDrawCD", false, "CgDrawCD 1 2 3 4 5 6 7",
     Hex("99 01000000 41 02000000 41 03000000 41 04000000 41 05000000 41 06000000 41 07000000")},
    {"CgDrawBlendPattern", false, "CgDrawBlendPattern 1 2 3 4 5 6 7 8 9",
     Hex("9A 01000000 41 02000000 41 03000000 41 04000000 41 05000000 41 06000000 41 07000000 "
         "41 08000000 41 09000000")},
    {"CgDrawBP", false, "CgDrawBP 1 2 3 4 5 6 7 8 9",
     Hex("9A 01000000 41 02000000 41 03000000 41 04000000 41 05000000 41 06000000 41 07000000 "
         "41 08000000 41 09000000")},
    {"DrawMessageWindow", false, "DrawMessageWindow", Hex("9B")},
    {"DrawMW", false, "DrawMW", Hex("9B")},

    // ---- After the header keyword ----
    {"CB", true, "CB bg01", Hex("4C00 4C01 4C02 4C03 4C04 46 00000000")},
    {"CgBg", true, "CgBg bg01", Hex("4C00 4C01 4C02 4C03 4C04 46 00000000")},
    {"CMA", true, "CMA ch 2", Hex("82 02 00000000")},
    {"CgMidAuto", true, "CgMidAuto ch 2", Hex("82 02 00000000")},
    {"V", true, "V 15", Hex("4F 2000 4D 17")},
    {"V", true, "V 19", Hex("4D 15")},
    {"V", true, "V 20", Hex("50 0000 1E00 5000 9001")},
    {"V", true, "v 21", Hex("50 1E00 0000 5000 9001")},
    {"V", true, "V 5", Hex("4D 05")},
    {"V", true, "V 276", Hex("50 0000 1E00 5000 9001")},  // read into a byte: 20
    {"CM", true, "CM ch 1 100 200", Hex("83 01 64000000 C8000000 00000000")},
    {"CgMid", true, "CgMid ch 1 100 200", Hex("83 01 64000000 C8000000 00000000")},
    {"RT", true, "RT", Hex("F0 01000000 00000000")},
    {"ReturnTitle", true, "ReturnTitle", Hex("F0 01000000 00000000")},
    {"CMD", true, "CMD 1", Hex("4C 00")},
    {"CgMidDelete", true, "CgMidDelete 3", Hex("4C 02")},
    {"RecordStart", true, "RecordStart 2", Hex("02 02")},
    {"RecS", true, "RecS 2", Hex("02 02")},
    {"Wait", true, "Wait 15", Hex("69 41 DC050000")},
    {"W", true, "W 15", Hex("69 41 DC050000")},
    {"FlagStand", true, "FlagStand f3", Hex("1E 3E0300 01000000")},
    {"FS", true, "FS 3", Hex("1E 3E0300 01000000")},
    {"FlagSet", true, "FlagSet f1 7", Hex("1E 3E0100 07000000")},
    {"FSet", true, "FSet f1 g2", Hex("36 3E0100 3F0200")},
    {"FSet", true, "FSet f1 7", Hex("1E 3E0100 07000000")},
    {"FSet", true, "FSet f1 F1", Hex("1E 3E0100 00000000")},  // F1 is no flag here
    {"FlagAdd", true, "FlagAdd f1 2", Hex("19 3E0100 02000000")},
    {"FAdd", true, "FAdd f1 g2", Hex("31 3E0100 3F0200")},
    {"FlagSub", true, "FlagSub f1 2", Hex("1A 3E0100 02000000")},
    {"FSub", true, "FSub g1 f2", Hex("32 3F0100 3E0200")},
    {"FlagInc", true, "FlagInc f4", Hex("19 3E0400 01000000")},
    {"FInc", true, "FInc f4", Hex("19 3E0400 01000000")},
    {"FlagDec", true, "FlagDec f4", Hex("1A 3E0400 01000000")},
    {"FDec", true, "FDec f4", Hex("1A 3E0400 01000000")},
    {"FlagClear", true, "FlagClear f4", Hex("1E 3E0400 00000000")},
    {"FC", true, "FC f4", Hex("1E 3E0400 00000000")},
    {"if", true, "if (f3 >= 2)\nendif", Hex("27 3E0300 02000000 18000000")},
    {"if", true, "if (f3 != g1)\nendif", Hex("38 3E0300 3F0100 17000000")},
    {"if", true, "if (v3 < 1)\nendif", Hex("2A 430300 01000000 18000000")},
    {"else", true, "if (f1 == 1)\nelse\nendif", Hex("26 3E0100 01000000 1D000000 0B 1D000000")},
    {"endif", true, "if (f1 == 1)\nendif", Hex("26 3E0100 01000000 18000000")},
    {"Select", true, "Select (1)\ncase a\nendselect", Hex("C8 01 00000000 C9 01")},
    {"Select", true, "Select\ncase a\nendselect", Hex("C8 01 00000000 C9 01")},
    {"case", true, "Select (2)\ncase a\ncase b\nendselect", Hex("C8 02 00000000 01000000 C9 01 C9 02")},
    {"continue", true, "Select (1)\ncase a\ncontinue\nendselect",
     Hex("C8 01 00000000 C9 01 0B 0C000000")},
    {"break", true, "Select (1)\ncase a\nbreak\nendselect", Hex("C8 01 00000000 C9 01 0B 19000000")},
    {"endselect", true, "Select (1)\ncase a\nendselect", Hex("C8 01 00000000 C9 01")},
    {"JP", true, "JP f1 2 x\n$ x", Hex("28 3E0100 02000000 18000000")},
    {"JP", true, "JP f1 g2 x\n$ x", Hex("3B 3E0100 3F0200 17000000")},
    {"JPZ", true, "JPZ f1 2 x\n$ x", Hex("2A 3E0100 02000000 18000000")},
    {"JPZ", true, "JPZ f1 f2 x\n$ x", Hex("3D 3E0100 3E0200 17000000")},
    {"JZ", true, "JZ c1 2 x\n$ x", Hex("25 420100 02000000 18000000")},
    {"JZ", true, "JZ f1 f2 x\n$ x", Hex("38 3E0100 3E0200 17000000")},
    {"JNZ", true, "JNZ f1 2 x\n$ x", Hex("26 3E0100 02000000 18000000")},
    {"JNZ", true, "JNZ f1 f2 x\n$ x", Hex("39 3E0100 3E0200 17000000")},
    {"JMI", true, "JMI f1 2 x\n$ x", Hex("27 3E0100 02000000 18000000")},
    {"JMI", true, "JMI f1 f2 x\n$ x", Hex("3A 3E0100 3E0200 17000000")},
    {"JMZ", true, "JMZ f1 2 x\n$ x", Hex("29 3E0100 02000000 18000000")},
    {"JMZ", true, "JMZ f1 f2 x\n$ x", Hex("3C 3E0100 3E0200 17000000")},
    {"CFill", true, "CFill 1 2 3\nSkipStop", Hex("56 01 02 03 0000 0000 0E")},
    {"ColorFill", true, "ColorFill 1 2 3", Hex("56 01 02 03 0000 0000")},
    {"CFDark", true, "CFDark 1 2 3", Hex("56 01 02 03 0000 0000")},
    {"RecordEnd", true, "RecordEnd 3", Hex("04")},
    {"RecE", true, "RecE 3", Hex("04")},
    {"SS", true, "SS title", Hex("14 00000000")},
    {"SaveStatus", true, "SaveStatus title", Hex("14 00000000")},
    {"SkipStop", true, "SkipStop", Hex("0E")},
    {"SkSt", true, "SkSt", Hex("0E")},
    {"Flag", true, "Flag f1", "", kCompileEndsProgram},
    // Declined: logged, then the base table or a message line.
    {"FlagMul", true, "FlagMul f1 2", Hex("1B 3E0100 02000000")},
    {"FMul", true, "FMul f1 2", Hex("E9 00000000 00000000 E9 01000000 01000000 E9 02000000 02000000")},
    {"FlagDiv", true, "FlagDiv f1 2", Hex("1C 3E0100 02000000")},
    {"FDiv", true, "FDiv", Hex("E9 00000000 00000000")},
    {"FlagExc", true, "FlagExc f1 2", Hex("1D 3E0100 02000000")},
    {"FExc", true, "FExc", Hex("E9 00000000 00000000")},
    {"FlagRnd", true, "FlagRnd", Hex("E9 00000000 00000000")},
    {"FRnd", true, "FRnd", Hex("E9 00000000 00000000")},
    {"JSP", true, "JSP", Hex("E9 00000000 00000000")},
    {"JSPZ", true, "JSPZ", Hex("E9 00000000 00000000")},
    {"JSZ", true, "JSZ", Hex("E9 00000000 00000000")},
    {"JSNZ", true, "JSNZ", Hex("E9 00000000 00000000")},
    {"JSMI", true, "JSMI", Hex("E9 00000000 00000000")},
    {"JSME", true, "JSME", Hex("E9 00000000 00000000")},
};

// Adds nothing to the compile fixture; it gives the tests here a suite name of their own.
class CommandTable : public CompileTest {};

// A row goes through three stages: compile, compare the body byte for byte, then walk the code
// with DecodeInstruction. The comparison catches a compiler that writes wrong bytes; the walk
// catches a layout that disagrees with the right ones, which would make a reader lose its place in
// the code.
TEST_F(CommandTable, EveryRowWritesItsBytes) {
  for (const Row& row : kRows) {
    // Adds the row's source to a failure message below, where the line number alone would be the
    // same for the whole table.
    SCOPED_TRACE(row.source);
    MakeProgram();
    program_->SetOutputFolder(dir_.Path().c_str());
    // Clears away the file of the row before. Without this the Flag row, which must write no file,
    // would find the one left by SkSt just above it, and a row that wrote nothing could be
    // compared with old code. Removing a file that is not there is no error, so the first row
    // passes too.
    std::filesystem::remove(dir_.File("nx_sce.dat"));
    // The header keyword gets a line to itself. It adds no bytes and does not shift the jump
    // targets, so rows of both syntaxes count from the same 12.
    const std::string source = std::string(row.new_syntax ? "BriselScript\n" : "") + row.source;
    // An unexpected result ends the whole test, leaving the rows after it unchecked, while a
    // mismatch in the body further down is noted and the loop goes on.
    ASSERT_EQ(Compile(source), row.result);
    // With no file written there is nothing for Body and Code to read, so such a row is finished
    // here.
    if (row.result != kCompileDone) {
      EXPECT_FALSE(Exists("nx_sce.dat"));
      continue;
    }
    // Body leaves off the end opcode and Code keeps it, which is why the walk below has one byte
    // more than the row lists.
    EXPECT_EQ(Body(), row.code);
    // The machine's layouts read the code back to its end opcode exactly.
    const std::string code = Code();
    // Points into code, so the string must stay unchanged while the walk runs.
    const auto* bytes = reinterpret_cast<const uint8_t*>(code.data());
    // Counts from the first command and not from the base of the jump targets: position 0 here is
    // 12 there.
    uint32_t pos = 0;
    DecodedInstruction ins;
    // Stops at the last byte, the end opcode. For Goto with its label behind it the code is 5 + 1
    // = 6 bytes: the walk goes from 0 to 5, and 5 + 1 < 6 is false. A command that claims too many
    // bytes would step past that point, which the check after the loop catches.
    while (pos + 1 < code.size()) {
      // These are assertions because the loop moves on by ins.next: after a failed decode that
      // value can't be relied on, and the walk might not end.
      ASSERT_TRUE(DecodeInstruction(bytes, static_cast<uint32_t>(code.size()), pos, ins));
      ASSERT_NE(Opcode(ins.opcode).name, nullptr) << int(ins.opcode);
      pos = ins.next;
    }
    EXPECT_EQ(pos + 1, code.size());
  }
}

// Goes from the tables to the rows, so a spelling added to either table fails here until kRows has
// a row with that spelling and the matching new_syntax. A word that stands in both tables, such as
// CMA, needs a row for each.
TEST_F(CommandTable, EverySpellingHasARow) {
  std::set<std::pair<std::string, bool>> covered;
  // Several rows may share a spelling, as the three for Sleep do; the set keeps one entry for
  // them.
  for (const Row& row : kRows) covered.emplace(row.spelling, row.new_syntax);
  for (bool new_syntax : {false, true}) {
    for (const KeywordRow& k : new_syntax ? NewSyntaxKeywords() : BaseKeywords()) {
      for (const char* spelling : k.spellings) {
        // A keyword with fewer spellings than the array has places leaves null in the rest.
        if (!spelling) continue;
        EXPECT_TRUE(covered.count({spelling, new_syntax})) << spelling << " " << new_syntax;
      }
    }
  }
}

// CgBg and FInc are no commands without the header, so they turn into message lines and take texts
// 0 and 1, which makes ch text 2. CM is in both tables and here follows the base order of layer,
// place and picture: 1, then 200, or C8 in hex, then the text.
TEST_F(CommandTable, WithoutTheHeaderNewKeywordsAreMessagesOrBaseCommands) {
  ASSERT_EQ(Compile("CgBg\nFInc\nCM 1 200 ch"), kCompileDone);
  EXPECT_EQ(Body(), Hex("E9 00000000 00000000 E9 01000000 01000000 48 01 C8000000 02000000"));
}

// A declined keyword is logged and the compile still succeeds. FMul is written twice to show that
// the note is not limited to its first use, while JSP leads to a text that names the JS commands
// as a group.
TEST_F(CommandTable, DeclinedNamesAreLoggedEachTime) {
  ASSERT_EQ(Compile("BriselScript\nFMul\nFMul\nJSP"), kCompileDone);
  const std::string log = LogText();
  const std::string mul =
      "「FlagMul」「FMul」命令は実装していません。\r\n"
      "「FAdd」命令などで代用してください。どうしても必要ならプログラマに連絡お願いします。\r\n";
  const size_t first = log.find(mul);
  // Must hold before the next search: npos + 1 wraps round to 0, so after a miss the second search
  // would start again from the beginning.
  ASSERT_NE(first, std::string::npos);
  // Starting one character past the first match leaves that match out, so a hit here is a second
  // entry.
  EXPECT_NE(log.find(mul, first + 1), std::string::npos);
  EXPECT_NE(log.find("「JS??」系の命令は実装していません。\r\n"), std::string::npos);
}

// Unlike the declined keywords, Flag stops the compile with a result of its own. The log points to
// Alias as the replacement, and no code file is left behind.
TEST_F(CommandTable, FlagKeywordEndsTheProgramWithItsMessage) {
  ASSERT_EQ(Compile("BriselScript\nFlag"), kCompileEndsProgram);
  EXPECT_NE(LogText().find("「Flag」命令は実装していません。\r\n「Alias」命令で置き換えをお願いします。"),
            std::string::npos);
  EXPECT_FALSE(Exists("nx_sce.dat"));
}

// The count in parentheses is checked but does not decide what is written. With 3 given and two
// cases the compile still succeeds, the byte after C8 is 2, the number of cases found, and the
// mismatch ends up in the log as a warning.
TEST_F(CommandTable, NewSelectChecksItsCount) {
  ASSERT_EQ(Compile("BriselScript\nSelect (2)\ncase a\ncase b\nendselect"), kCompileDone);
  // Has to be looked at before the second compile, which does write to the log.
  EXPECT_FALSE(Exists("compile.log"));
  ASSERT_EQ(Compile("BriselScript\nSelect (3)\ncase a\ncase b\nendselect"), kCompileDone);
  EXPECT_EQ(static_cast<uint8_t>(Code().at(1)), 2);
  EXPECT_NE(LogText().find("WARNING : Select文で、指定された選択肢の個数と、実際のcaseの数が一致していません。"),
            std::string::npos);
}

// The sources lack the opening parenthesis, lack the closing one, and use a single =. The base
// syntax takes that = as ==, so its row for if f1 = 3 compiles to 26 like the one with ==; after
// the header it is an error.
TEST_F(CommandTable, NewIfNeedsItsParentheses) {
  for (const char* source : {"BriselScript\nif f1 == 1)\nendif", "BriselScript\nif (f1 == 1\nendif",
                             "BriselScript\nif (f1 = 1)\nendif"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(Compile(source), kCompileFailed);
    EXPECT_FALSE(Exists("nx_sce.dat"));
  }
  // Read after the loop, when the source compiled last is the one with the single =, the case this
  // message is about.
  EXPECT_NE(LogText().find("「=」を検索してください。"), std::string::npos);
}

TEST_F(CommandTable, NewSyntaxKeepsLinesAndBreaksAcrossIfInCase) {
  ASSERT_EQ(Compile("BriselScript\nSelect (1)\ncase a\nif (f1 == 1)\nendif\nbreak\nendselect\n"
                    "FlagSet f900 1"),
            kCompileFailed);
  EXPECT_NE(LogText().find("(Line:8)"), std::string::npos);
  // The same source without its last line compiles. The Select takes 6 bytes, the case 2 and the
  // if 12, so the if jumps to 12 + 6 + 2 + 12 = 32, or 20 in hex, where the break stands. The
  // break takes 5 bytes itself and leads to 37, or 25.
  ASSERT_EQ(Compile("BriselScript\nSelect (1)\ncase a\nif (f1 == 1)\nendif\nbreak\nendselect"),
            kCompileDone);
  // break jumps to the end of the Select, after the if's code.
  EXPECT_EQ(Body(), Hex("C8 01 00000000 C9 01 26 3E0100 01000000 20000000 0B 25000000"));
}

// The flag kinds c and v are refused as the target of FS, c1 here, and as the second operand of
// FSet, v2 here; a c flag is also refused on either side of a JZ that compares two flags. Compared
// with a number a c flag is accepted: the row for JZ c1 2 compiles to 25, with 42 marking the
// flag.
TEST_F(CommandTable, FlagParameterFormsOfTheNewSyntaxRefuseSeenFlags) {
  for (const char* source : {"BriselScript\nFS c1", "BriselScript\nFSet f1 v2",
                             "BriselScript\nJZ f1 c2 x\n$ x", "BriselScript\nJZ c1 f2 x\n$ x"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(Compile(source), kCompileFailed);
  }
}

}  // namespace
