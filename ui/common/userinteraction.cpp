/*
 * Each wrapper calls its function when set, and otherwise the one from a freshly built standard(),
 * so an interaction with unset functions still blocks on real boxes, dialogs and look-ups. The
 * defaults live in a function-local static that starts as standard(). defaults() hands out a copy,
 * so setDefaults changes only what later callers receive.
 */
#include "ui/common/userinteraction.h"

#include <QDialog>

namespace {

UserInteraction& storedDefaults()
{
    // Built once, on the first call to defaults() or setDefaults().
    static UserInteraction interaction = UserInteraction::standard();
    return interaction;
}

} // namespace

UserInteraction UserInteraction::standard()
{
    UserInteraction interaction;
    interaction.information = [](QWidget* parent, const QString& title, const QString& text) {
        // Texts may carry names typed by the user or reported by a device:
        // never interpreted as markup.
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    interaction.question = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::PlainText);
        // exec() yields the StandardButton value of the button pressed.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    interaction.runDialog = [](QDialog* dialog) { return dialog->exec(); };
    interaction.lookupHost = [](const QString& host) { return QHostInfo::fromName(host); };
    return interaction;
}

void UserInteraction::showInformation(QWidget* parent, const QString& title, const QString& text) const
{
    if (information)
        information(parent, title, text);
    else
        standard().information(parent, title, text);
}

QMessageBox::StandardButton UserInteraction::askQuestion(QWidget* parent, const QString& title,
                                                         const QString& text) const
{
    return question ? question(parent, title, text) : standard().question(parent, title, text);
}

int UserInteraction::run(QDialog* dialog) const
{
    // The dialog must be non-null on either path.
    return runDialog ? runDialog(dialog) : dialog->exec();
}

QHostInfo UserInteraction::lookup(const QString& host) const
{
    return lookupHost ? lookupHost(host) : QHostInfo::fromName(host);
}

UserInteraction UserInteraction::defaults()
{
    return storedDefaults();
}

void UserInteraction::setDefaults(const UserInteraction& interaction)
{
    // Replaces all four functions at once; empty ones fall back to standard() in the wrappers.
    storedDefaults() = interaction;
}
