#pragma once

#include <QDialog>
#include <QString>

#include "ui/common/userinteraction.h"

class QHostInfo;
class QLabel;
class QLineEdit;
class QPushButton;
class TitleBarWidget;

// The frameless dialog in which a device's name, port, login and address are
// typed: "Add Device" for a new device, "Settings" (with a delete button) for
// a stored one. On OK the address is cleaned and resolved, and the results
// are left in the public fields.
class AddDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AddDeviceDialog(QWidget* parent = nullptr);

    void SetConfigurationContent(QString ddnsUrl, QString ip, int port, QString description, QString username,
                                 QString password, QString token);

    // The address without a leading "https://www.", "http://www.", "https://",
    // "http://" or "www." (case-sensitive, first match only). This is the
    // host that the OK button resolves and that device requests are sent to.
    static QString StripAddressPrefix(const QString& address);

    // The address a successful look-up stands for: its first IPv4 address,
    // or its first address when it has no IPv4 one; empty without addresses.
    static QString FirstAddress(const QHostInfo& info);

    void setUserInteraction(const UserInteraction& interactionArg) { interaction = interactionArg; }

    // The form, for whoever drives the dialog.
    QLineEdit* nameEdit() const { return editName; }
    QLineEdit* portEdit() const { return editPort; }
    QLineEdit* usernameEdit() const { return editUsername; }
    QLineEdit* passwordEdit() const { return editPassword; }
    QLineEdit* addressEdit() const { return editAddress; }
    QPushButton* deleteButton() const { return buttonDelete; }
    TitleBarWidget* titleBar() const { return titleBarWidget; }

    // Results; all empty until set.
    QString token;
    QString ddns_url;       // the address as typed
    QString ip;             // the cleaned and resolved address
    int port = 0;
    QString protocol;       // no input: always empty
    QString device_ui_type; // no input: always empty
    QString username;
    QString password;
    QString description;

signals:
    void signal_button_clicked_remove_device(QString tokenArg);

public slots:
    void slot_ok();
    void slot_cancel();
    void slot_delete();

private:
    void showError(const QString& text);

    UserInteraction interaction = UserInteraction::defaults();
    TitleBarWidget* titleBarWidget = nullptr;
    QLabel* labelName = nullptr;
    QLabel* labelPort = nullptr;
    QLabel* labelUsername = nullptr;
    QLabel* labelPassword = nullptr;
    QLabel* labelAddress = nullptr;
    QLineEdit* editName = nullptr;
    QLineEdit* editPort = nullptr;
    QLineEdit* editUsername = nullptr;
    QLineEdit* editPassword = nullptr;
    QLineEdit* editAddress = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;
    QPushButton* buttonDelete = nullptr;
};
