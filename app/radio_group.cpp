#include "app/radio_group.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent), buttons_(new QButtonGroup(this)) {
    buttons_->setExclusive(true);
    connect(buttons_, &QButtonGroup::idToggled, this, &RadioGroup::itemToggled);
}

void RadioGroup::bindItems() {
    items_ = findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    itemIndex_ = -1;
    for (int i = 0; i < items_.size(); ++i) {
        buttons_->addButton(items_[i], i);
        items_[i]->installEventFilter(this);
        if (items_[i]->isChecked()) itemIndex_ = i;
    }
}

void RadioGroup::setItemIndex(int index) {
    if (index < 0 || index >= items_.size()) return;
    settingInCode_ = true;
    items_[index]->setChecked(true);
    settingInCode_ = false;
    itemIndex_ = index;
}

QRadioButton* RadioGroup::selectedItem() const {
    return itemIndex_ >= 0 ? items_.value(itemIndex_) : nullptr;
}

void RadioGroup::itemToggled(int id, bool checked) {
    // Toggled fires for the item losing the check too; only the gaining one counts.
    if (!checked || settingInCode_ || id == itemIndex_) return;
    itemIndex_ = id;
    emit selectionMoved();
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QGroupBox::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: step = 1; break;
    default: return QGroupBox::eventFilter(watched, event);
    }
    if (key->modifiers() & ~Qt::KeypadModifier) return QGroupBox::eventFilter(watched, event);
    // Qt's own arrow handling looks for a neighbour by position, so Left and
    // Right find none in a column; the list order is what counts here.
    const qsizetype at = items_.indexOf(qobject_cast<QRadioButton*>(watched));
    if (at < 0) return QGroupBox::eventFilter(watched, event);
    const qsizetype to = at + step;
    if (to >= 0 && to < items_.size()) {
        items_[to]->setFocus(Qt::OtherFocusReason);
        items_[to]->click();
    }
    return true;
}
