#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TitleBarWidget;

// A small frameless dialog with the title bar and an OK button. Nothing in
// the application opens it yet. Its parts are its children.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

public slots:
    void slot_ok();

private:
    TitleBarWidget* titleBarWidget = nullptr;
    QLabel* label = nullptr;
    QPushButton* buttonOk = nullptr;
};
