/*
 * One event filter, owned by the root and shared by its push buttons, turns an unmodified Return
 * or Enter press into a click and consumes the event.
 */
#include "app/button_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Keypad Enter arrives with KeypadModifier set, so that bit is ignored; Ctrl+Return or
        // Shift+Return passes on to the button.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled()) return false;
        // One press per keystroke: a held key does not repeat the action.
        if (!key->isAutoRepeat()) button->click();
        return true;
    }
};

}  // namespace

void LetEnterPressButtons(QWidget* root) {
    auto* filter = new EnterPresses(root);
    for (QPushButton* button : root->findChildren<QPushButton*>()) button->installEventFilter(filter);
}
