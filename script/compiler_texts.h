// The compiler's own texts: logs, boxes and warnings, written once in UTF-8
// and handed out as Shift_JIS (converted on first use). Messages that name a
// token are built as head + token + tail.
#pragma once
#include <string>

enum class CompilerText {
  kOpenBracket,          // 「
  kCloseBracketSearch,   // 」を検索してください。　---
  kTooLongHead,
  kTooLongTail,
  kLabelLimit,
  kJumpLimit,
  kTextLimit,
  kScriptCaption,
  kNotNumber,
  kFlagNumberHead,
  kFlagNumberTail,
  kFlagSpec,
  kNotVariable,
  kPictureMissingHead,
  kPictureMissingTail,
  kPictureUnusedTail,
  kCgFolderMissing,
  kNoEndif,
  kNoEndselect,
  kSelectPrintEnd,
  kMacroType,
  kJumpMissingHead,
  kJumpMissingTail,
  kLogStart,
  kLogEnd,
  kAliasSameTargetHead,
  kAliasSameTargetTail,
  kAliasSameNameHead,
  kAliasSameNameTail,
  kAliasListHead,
  kFlagKeyword,
  kDeclinedMul,
  kDeclinedDiv,
  kDeclinedExc,
  kDeclinedRnd,
  kDeclinedJumpSub,
  kSelectCount,
  // Faults the compiler refuses rather than writing broken code.
  kBadOperator,
  kElseOutsideIf,
  kEndifOutsideIf,
  kIfTooDeep,
  kSelectInSelect,
  kTooManyCases,
  kOutputTooLarge,
  kAliasTooLong,
  kNewIfParens,
  kSelectPrintNoEnd,
  // The define compiler's refusals: 「token」 + text + limit + tail.
  kDefineTooLong,
  kDefineBytesTail,
  kDefineOutOfRange,
  kDefineRangeTail,
  kDefineTableFull,
  kDefineCountTail,
  kDefineParams,
  kDefineTooLarge,
  // The loader.
  kSourceLinesLimit,
  kSystemCaption,
  // The machine.
  kGosubLimit,
  kChoiceBacklogHead,
  kAmbientPlayChannel,
  kAmbientStopChannel,
  kCount
};

const std::string& Text(CompilerText id);
