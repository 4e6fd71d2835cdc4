#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

class TitleBarWidget;

// A frameless one-line text question under a "Get Info" title bar: the
// prompt, a line edit, OK and Cancel. Run modally (through UserInteraction);
// the result is 1 after OK, with the typed text in GetText(), and 0 after
// Cancel or any other close, with GetText() empty.
class GetSingleTextBox : public QDialog
{
    Q_OBJECT

public:
    explicit GetSingleTextBox(QString prompt, QWidget* parent = nullptr);

    QString GetText() const { return enteredText; }
    QString GetPrompt() const { return promptLabel.text(); }
    QLineEdit* GetLineEdit() { return &lineEdit; }
    QPushButton* GetOkButton() { return &buttonOk; }
    QPushButton* GetCancelButton() { return &buttonCancel; }

public slots:
    void slot_ok();
    void slot_cancel();

private:
    TitleBarWidget* titleBar = nullptr; // child of the dialog
    QLabel promptLabel;
    QLineEdit lineEdit;
    QString enteredText;
    QPushButton buttonOk;
    QPushButton buttonCancel;
};
