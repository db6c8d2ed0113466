#include "app/radio_group.h"

#include <QButtonGroup>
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

