#pragma once

#include <QGroupBox>
#include <QList>

class QRadioButton;
class QButtonGroup;

// A captioned group of radio items with one selected item. selectionMoved()
// is emitted only when the user moves the selection to another item; clicking
// the selected item, or setting the index in code, emits nothing. On a focused
// item, Left and Up select the item before it, Right and Down the one after
// it, each as a click would; at either end of the list the key does nothing.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void itemToggled(int id, bool checked);

    QList<QRadioButton*> items_;
    QButtonGroup* buttons_ = nullptr;
    int itemIndex_ = -1;
    bool settingInCode_ = false;
};
