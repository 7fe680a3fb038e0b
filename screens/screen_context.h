// The long-lived objects the screens use, handed to each screen's
// constructor; the program fills it with its instances, tests with fakes.
#pragma once

class AnimeOverlay;
class ChoiceWindow;
class DefineTables;
class EnvEffect;
class FontList;
class GameApp;
class InputState;
class MessageWindow;
class SaveSlots;
class SystemData;
class TransitionEffect;

struct ScreenContext {
  GameApp& app;
  InputState& input;
  TransitionEffect& transition;
  SystemData& system;
  SaveSlots& saves;
  MessageWindow& message;
  AnimeOverlay& overlay;
  EnvEffect& env;
  ChoiceWindow& choice;
  FontList& fonts;
  const DefineTables& defines;
};
