#pragma once

#include <QGroupBox>
#include <QList>

class QRadioButton;
class QButtonGroup;

// A captioned group of radio items with one selected item. selectionMoved()
// is emitted only when the user moves the selection to another item; clicking
// the selected item, or setting the index in code, emits nothing.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    // Takes the radio buttons laid out inside the group as its items, in
    // creation order; the one checked in the layout is the selection.
    void bindItems();

    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    QList<QRadioButton*> items() const { return items_; }
    QRadioButton* selectedItem() const;

signals:
    void selectionMoved();

private:
    void itemToggled(int id, bool checked);

    QList<QRadioButton*> items_;
    QButtonGroup* buttons_ = nullptr;
    int itemIndex_ = -1;
    bool settingInCode_ = false;
};
