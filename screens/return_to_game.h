// How a screen opened from the game hands back to it: the game picture
// captured, the message drawn again over an open choice, the submenu bar,
// all shown with the cross-fade.
#pragma once

class ChoiceWindow;
class GameApp;
class MessageWindow;
class TransitionEffect;

void ShowGameScreenAgain(GameApp& app, MessageWindow& message, ChoiceWindow& choice,
                         TransitionEffect& transition);
