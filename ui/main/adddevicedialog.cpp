/*
 * Builds the device form and, when OK is pressed, validates and resolves what was typed before
 * closing. SetConfigurationContent preloads the fields from a stored device; a non-empty token
 * switches the title to Settings and shows the delete button, whose slot emits the token and
 * rejects the dialog. slot_ok strips a URL prefix, splits off any port, reconciles it with the
 * port field and resolves the host through the UserInteraction. Only after those steps succeed are
 * port and the login fields written and the dialog accepted; every error is shown through the same
 * UserInteraction and leaves the dialog open.
 */
#include "ui/main/adddevicedialog.h"
#include "core/logging.h"
#include "core/networkutilities.h"

#include "ui/common/drawwidget.h"
#include "ui/common/titlebarwidget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QHostInfo>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A 20px radius on the 40px-high buttons rounds their ends fully.
const QString kRadiusRule = QString("QPushButton { border-radius: ") + "20" + "px; }";
const QString kLineEditRule = "QLineEdit { border-width : 1.2px; }";
constexpr int kHighestPort = 65535;
// A port field holding 80 counts as a default and gives way to a port named in the address.
constexpr int kDefaultHttpPort = 80;

} // namespace

AddDeviceDialog::AddDeviceDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    titleBarWidget = new TitleBarWidget(this);
    titleBarWidget->SetText("Add Device");
    titleBarWidget->GetImage()->SetImageByResourcePrefix(":images/sized", "gear2-white", QIcon::Normal, QIcon::Off);

    buttonOk = new QPushButton("OK", this);
    buttonOk->setFlat(true);
    buttonOk->setFixedSize(160, 40);
    buttonOk->setStyleSheet(kRadiusRule + "QPushButton { font-size: 18px; }");

    const QString cancelStyle = kRadiusRule + "QPushButton { font-size: 18px; }"
                                + "QPushButton { border-width : 2px; }" + "QPushButton { border-style:solid; }";
    buttonCancel = new QPushButton("Cancel", this);
    buttonCancel->setFlat(true);
    buttonCancel->setAttribute(Qt::WA_TranslucentBackground);
    buttonCancel->setFixedSize(160, 40);
    buttonCancel->setStyleSheet(cancelStyle);

    buttonDelete = new QPushButton("Delete this device", this);
    buttonDelete->setFlat(true);
    buttonDelete->setAttribute(Qt::WA_TranslucentBackground);
    buttonDelete->setFixedSize(160, 40);
    // The later font-size rule has equal specificity, so 12px wins over the 18px carried in
    // cancelStyle.
    buttonDelete->setStyleSheet(cancelStyle + "QPushButton { font-size: 12px; }");
    const QPixmap deleteImage(":images/delete");
    // The icon is set only when the resource loads; otherwise the button shows text only.
    if (!deleteImage.isNull())
        buttonDelete->setIcon(QIcon(deleteImage.scaled(30, 30, Qt::KeepAspectRatio, Qt::FastTransformation)));

    connect(buttonCancel, &QPushButton::clicked, this, &AddDeviceDialog::slot_cancel);
    connect(buttonOk, &QPushButton::clicked, this, &AddDeviceDialog::slot_ok);
    connect(buttonDelete, &QPushButton::clicked, this, &AddDeviceDialog::slot_delete);

    labelName = new QLabel("Name:", this);
    labelPort = new QLabel("Port:", this);
    labelUsername = new QLabel("User Name:", this);
    labelPassword = new QLabel("Password:", this);
    labelAddress = new QLabel("DDNS/ IP Address:", this);
    editName = new QLineEdit(this);
    editPort = new QLineEdit(this);
    editUsername = new QLineEdit(this);
    editPassword = new QLineEdit(this);
    editAddress = new QLineEdit(this);

    editName->setPlaceholderText("Lounge Area");
    editPort->setPlaceholderText("80");
    // The validator limits typing to integers in 0..65535; slot_ok still checks the range itself.
    editPort->setValidator(new QIntValidator(0, kHighestPort, editPort));
    editUsername->setPlaceholderText("admin");
    editPassword->setPlaceholderText("********");
    editPassword->setEchoMode(QLineEdit::Password);
    editAddress->setPlaceholderText("camera.example.net");
    editAddress->setMinimumWidth(230);
    for (QLineEdit* edit : {editName, editPort, editUsername, editPassword, editAddress})
        edit->setStyleSheet(kLineEditRule);

    auto* form = new QFormLayout;
    form->addRow(labelName, editName);
    form->addRow(labelPort, editPort);
    form->addRow(labelUsername, editUsername);
    form->addRow(labelPassword, editPassword);
    form->addRow(labelAddress, editAddress);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);
    buttons->addWidget(buttonDelete);
    // Stays hidden for a new device; SetConfigurationContent shows it when a token is given.
    buttonDelete->hide();

    auto* layout = new QVBoxLayout;
    layout->addWidget(titleBarWidget);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setLayout(layout);
}

void AddDeviceDialog::SetConfigurationContent(QString ddnsUrl, QString ipArg, int portArg, QString descriptionArg,
                                              QString usernameArg, QString passwordArg, QString tokenArg)
{
    ddns_url = ddnsUrl;
    ip = ipArg;
    port = portArg;
    description = descriptionArg;
    username = usernameArg;
    password = passwordArg;
    token = tokenArg;

    // An empty token means a new device, so the "Add Device" title and the hidden delete button
    // stay as built.
    if (!token.isEmpty()) {
        titleBarWidget->SetText("Settings");
        buttonDelete->show();
    }

    // A stored DDNS address is shown in preference to the IP. The port is printed in decimal, so a
    // port of 0 appears as "0" rather than the placeholder.
    editAddress->setText(!ddns_url.isEmpty() ? ddns_url : ip);
    editPort->setText(QString::number(port, 10));
    editUsername->setText(username);
    editPassword->setText(password);
    editName->setText(description);
}

QString AddDeviceDialog::StripAddressPrefix(const QString& address)
{
    static const char* const prefixes[] = {"https://www.", "http://www.", "https://", "http://", "www."};
    for (const char* prefix : prefixes) {
        const QString text = QString::fromLatin1(prefix);
        if (address.indexOf(text, 0, Qt::CaseSensitive) == 0)
            return address.mid(text.size());
    }
    return address;
}

QString AddDeviceDialog::FirstAddress(const QHostInfo& info)
{
    const QList<QHostAddress> addresses = info.addresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    // IPv4-mapped IPv6 addresses count as IPv4 ones.
    for (const QHostAddress& address : addresses) {
        bool mapped = false;
        const quint32 ipv4 = address.toIPv4Address(&mapped);
        if (mapped)
            return QHostAddress(ipv4).toString();
    }
    // Falls back to the first address of any kind, for example a pure IPv6 one.
    return addresses.isEmpty() ? QString() : addresses.first().toString();
}

void AddDeviceDialog::showError(const QString& text)
{
    interaction.showInformation(this, "Error", text);
}

void AddDeviceDialog::slot_ok()
{
    qCDebug(lcUi) << "void AddDeviceDialog::slot_ok()";
    const QString typed = editAddress->text();
    // ddns_url takes the typed text before any check, so it holds that text even when a later
    // check fails.
    ddns_url = typed;
    const QString withoutPrefix = StripAddressPrefix(typed);

    // An address typed as a URL ("http://10.0.0.5:8080/") names a port and a
    // path that are no part of the host: requests would go to
    // "http://10.0.0.5:8080:80/...". The path is left out, and the port goes
    // to the port field, unless that field names another port.
    QString host;
    int addressPort = -1;
    // A false return or an empty host ends OK with an error and keeps the dialog open.
    if (!YVN::SplitHostAndPort(withoutPrefix, host, addressPort)) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: the address names no usable port:" << typed.left(64);
        showError("DDNS/IP address is not valid.");
        return;
    }
    if (host.isEmpty()) {
        showError("DDNS/IP address is not valid.");
        return;
    }

    // An empty port, or one that is no number, stands for the protocol's
    // default port (0); a number outside the port range is refused.
    const QString portText = editPort->text().trimmed();
    // The regex and toInt split three cases: "abc" fails the regex and means the default port 0;
    // "99999999999" passes the regex but fails toInt and is refused; "-1" is refused as out of
    // range; "+80" is accepted as 80.
    const bool digitsOnly = QRegularExpression("^[+-]?[0-9]+$").match(portText).hasMatch();
    bool isNumber = false;
    const int portValue = portText.toInt(&isNumber, 10);
    if (digitsOnly && (!isNumber || portValue < 0 || portValue > kHighestPort)) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: port out of range:" << portText.left(32);
        showError("Port is not valid.");
        return;
    }
    // Example: for "cam.net:8080", a port field of "80" or an empty field yields 8080, "8080"
    // agrees, and "554" is refused as a conflict.
    int chosenPort = isNumber ? portValue : 0;
    if (addressPort > 0) {
        // The field's default (empty, 0 or 80) gives way to the address's port.
        const bool fieldIsDefault = !isNumber || portValue == 0 || portValue == kDefaultHttpPort;
        if (!fieldIsDefault && portValue != addressPort) {
            showError(QString("The address names port %1, the port field %2. Remove one of them.")
                          .arg(addressPort)
                          .arg(portValue));
            return;
        }
        chosenPort = addressPort;
    }

    QString resolved;
    if (host.count('.') > 2) {
        resolved = host;
    } else {
        // A bracketed IPv6 address is looked up without its brackets.
        const bool bracketed = host.startsWith('[') && host.endsWith(']');
        const QHostInfo info = interaction.lookup(bracketed ? host.mid(1, host.size() - 2) : host);
        // Not-found and every other look-up error show the same message to the user; only the log
        // lines differ.
        if (info.error() == QHostInfo::HostNotFound) {
            qCWarning(lcUi) << "Error Host lookup - QHostInfo::HostNotFound!";
            showError("DDNS host address could not be resolved.");
            return;
        }
        if (info.error() != QHostInfo::NoError) {
            qCWarning(lcUi) << "Error Host lookup - QHostInfo::UnknownError!";
            showError("DDNS host address could not be resolved.");
            return;
        }
        resolved = FirstAddress(info);
        qCDebug(lcUi) << "Host lookup - first result=" << resolved;
    }
    ip = resolved;
    // Empty when a look-up succeeds but returns no addresses.
    if (ip.isEmpty()) {
        showError("DDNS/IP address is not valid.");
        return;
    }
    if (host != withoutPrefix) {
        // The address is kept as typed up to the end of its host.
        ddns_url = typed.left(typed.size() - withoutPrefix.size()) + host;
        qCDebug(lcUi) << Q_FUNC_INFO << ", address" << YVN::MaskUrlCredentials(typed) << "taken as" << ddns_url
                      << "port" << chosenPort;
    }
    if (!portText.isEmpty() && !isNumber)
        qCDebug(lcUi) << Q_FUNC_INFO << ", port text is not a number, using the default port:" << portText.left(32);
    port = chosenPort;
    username = editUsername->text();
    password = editPassword->text();
    description = editName->text();
    done(QDialog::Accepted);
}

void AddDeviceDialog::slot_cancel()
{
    qCDebug(lcUi) << "void AddDeviceDialog::slot_cancel()";
    done(QDialog::Rejected);
}

void AddDeviceDialog::slot_delete()
{
    // The token is emitted before closing, and the dialog ends as Rejected, so removing the device
    // is left to listeners of the signal.
    emit signal_button_clicked_remove_device(token);
    done(QDialog::Rejected);
}
