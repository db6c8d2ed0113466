#pragma once

class QWidget;

// Return and keypad Enter press a focused push button as Space does, as on
// the desktop the form was designed for. Applies to the push buttons inside
// `root` when called; none of them becomes a default or cancel button.
void LetEnterPressButtons(QWidget* root);
