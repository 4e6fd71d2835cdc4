#pragma once

#include <QWidget>

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QIcon;

// A small frameless pop-up of exclusive radio choices, separators and plain
// push buttons. Every click reports the entry's id through clicked(int); push
// buttons get automatic negative ids. The pop-up hides when it loses the focus,
// when the main window moves, and when the widget it belongs to (its parent)
// is hidden.
class RadioSelectWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RadioSelectWidget(QWidget* parent = nullptr);

    void AddRadioButton(QString text, QIcon* icon, int fontPixelSize, bool alignLeft, QString uncheckedImage,
                        QString checkedImage, int id);
    void AddButton(QString text, QIcon* icon, int fontPointSize, bool leftToRight);
    void AddSeparator();
    // Checks the entry with that id; an unknown id changes nothing.
    void SetCheckedButtonIndex(int id);

    QButtonGroup* GetButtonGroup() const { return buttonGroup; }

signals:
    void clicked(int indexArg);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QGroupBox* groupBox = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    QGridLayout* outerLayout = nullptr;
    QObject* watchedWindow = nullptr;
};
