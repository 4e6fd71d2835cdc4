#pragma once

// A stand-in for the person in front of the main window: it answers the
// message boxes, runs the add-device dialog by filling its form and pressing
// OK, types into the one-line text questions, and answers host look-ups from
// a table. Header-only.

#include "ui/common/titlebarwidget.h"
#include "ui/common/userinteraction.h"
#include "ui/live/getsingletextbox.h"
#include "ui/main/adddevicedialog.h"

#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <memory>

class ScriptedUser
{
public:
    struct Form {
        QString name;
        QString port;
        QString username;
        QString password;
        QString address;
    };

    // Everything the windows showed, as "title|text".
    QStringList informations;
    QStringList questions;
    QStringList lookups;
    QMessageBox::StandardButton answer = QMessageBox::Yes;

    // What the next dialog runs do, in order; with none left the dialog is
    // cancelled. A step returns the dialog's result.
    QList<std::function<int(AddDeviceDialog*)>> dialogSteps;
    int dialogRuns = 0;
    // What the form showed when the last dialog opened.
    Form shownForm;
    QString shownTitle;
    bool shownDeleteButton = false;

    // What to type into the next one-line text questions, in order, before
    // pressing OK; a null string (or none left) presses Cancel. The prompts
    // the questions showed.
    QStringList typedTexts;
    QStringList textPrompts;

    // Host name -> answer; names not listed are not found.
    QHash<QString, QHostInfo> hosts;

    static QHostInfo answerWith(const QStringList& addresses, QHostInfo::HostInfoError error = QHostInfo::NoError)
    {
        QHostInfo info;
        QList<QHostAddress> list;
        for (const QString& text : addresses)
            list << QHostAddress(text);
        info.setAddresses(list);
        info.setError(error);
        return info;
    }

    // Fills the form (fields left null keep what the dialog shows), presses
    // OK, and cancels when the dialog refused it.
    static std::function<int(AddDeviceDialog*)> accept(const Form& form)
    {
        return [form](AddDeviceDialog* dialog) {
            if (!form.name.isNull())
                dialog->nameEdit()->setText(form.name);
            if (!form.port.isNull())
                dialog->portEdit()->setText(form.port);
            if (!form.username.isNull())
                dialog->usernameEdit()->setText(form.username);
            if (!form.password.isNull())
                dialog->passwordEdit()->setText(form.password);
            if (!form.address.isNull())
                dialog->addressEdit()->setText(form.address);
            dialog->slot_ok();
            if (dialog->result() != QDialog::Accepted) {
                dialog->slot_cancel();
                return int(QDialog::Rejected);
            }
            return int(QDialog::Accepted);
        };
    }

    static std::function<int(AddDeviceDialog*)> cancel()
    {
        return [](AddDeviceDialog* dialog) {
            dialog->slot_cancel();
            return int(QDialog::Rejected);
        };
    }

    static std::function<int(AddDeviceDialog*)> pressDelete()
    {
        return [](AddDeviceDialog* dialog) {
            dialog->slot_delete();
            return int(dialog->result());
        };
    }

    UserInteraction interaction()
    {
        UserInteraction result;
        result.information = [this](QWidget*, const QString& title, const QString& text) {
            informations << title + "|" + text;
        };
        result.question = [this](QWidget*, const QString& title, const QString& text) {
            questions << title + "|" + text;
            return answer;
        };
        result.runDialog = [this](QDialog* dialog) {
            ++dialogRuns;
            if (auto* textBox = qobject_cast<GetSingleTextBox*>(dialog)) {
                textPrompts << textBox->GetPrompt();
                const QString text = typedTexts.isEmpty() ? QString() : typedTexts.takeFirst();
                if (text.isNull()) {
                    textBox->slot_cancel();
                } else {
                    textBox->GetLineEdit()->setText(text);
                    textBox->slot_ok();
                }
                return textBox->result();
            }
            auto* addDialog = qobject_cast<AddDeviceDialog*>(dialog);
            if (!addDialog)
                return int(QDialog::Rejected);
            shownForm = {addDialog->nameEdit()->text(), addDialog->portEdit()->text(),
                         addDialog->usernameEdit()->text(), addDialog->passwordEdit()->text(),
                         addDialog->addressEdit()->text()};
            shownTitle = addDialog->titleBar()->GetText();
            shownDeleteButton = !addDialog->deleteButton()->isHidden();
            if (dialogSteps.isEmpty())
                return cancel()(addDialog);
            return dialogSteps.takeFirst()(addDialog);
        };
        result.lookupHost = [this](const QString& host) {
            lookups << host;
            if (hosts.contains(host))
                return hosts.value(host);
            return answerWith({}, QHostInfo::HostNotFound);
        };
        return result;
    }

};
