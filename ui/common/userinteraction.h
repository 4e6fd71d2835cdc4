#pragma once

#include <QHostInfo>
#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// The blocking parts of talking to the user and to the name service: the
// modal message boxes, the modal run of a dialog and the host look-up. The
// main window, the add-device dialog and the live page go through one of
// these, so that the windows can be driven without a person in front of them.
class UserInteraction
{
public:
    // An information box with only an OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> information;
    // A question with Yes and No and no default button; the button chosen.
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title, const QString& text)> question;
    // Runs a dialog modally; its result code.
    std::function<int(QDialog* dialog)> runDialog;
    // Resolves a host name; blocks until the answer is there.
    std::function<QHostInfo(const QString& host)> lookupHost;

    // Calls the functions above; an unset one does what standard() does.
    void showInformation(QWidget* parent, const QString& title, const QString& text) const;
    QMessageBox::StandardButton askQuestion(QWidget* parent, const QString& title, const QString& text) const;
    int run(QDialog* dialog) const;
    QHostInfo lookup(const QString& host) const;

    // Real message boxes, QDialog::exec() and QHostInfo::fromName().
    static UserInteraction standard();

    // What new windows and dialogs start with; standard() unless replaced.
    static UserInteraction defaults();
    static void setDefaults(const UserInteraction& interaction);
};
