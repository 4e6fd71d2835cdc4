// The add-device dialog: address cleaning and resolving, the port, the two
// forms, and the title bar that moves the frameless dialog.

#include "app/startup.h"
#include "ui/main/adddevicedialog.h"
#include "ui/common/titlebarwidget.h"

#include "scripteduser.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

// Each case types values into a fresh AddDeviceDialog and runs slot_ok. A ScriptedUser answers in
// place of message boxes and host look-ups; it records each message in informations and each name
// sent to the resolver in lookups.
class TestAddDeviceDialog : public QObject
{
    Q_OBJECT

private:
    // init resets this, so messages and look-ups from one row never leak into the next.
    ScriptedUser user;

    // Runs OK on a dialog with the given address and port typed in.
    void pressOk(AddDeviceDialog& dialog, const QString& address, const QString& port = "80")
    {
        // Injected before slot_ok, so errors land in user.informations instead of a modal box that
        // would block the test.
        dialog.setUserInteraction(user.interaction());
        dialog.nameEdit()->setText("Cam");
        dialog.portEdit()->setText(port);
        dialog.usernameEdit()->setText("admin");
        dialog.passwordEdit()->setText("pw");
        dialog.addressEdit()->setText(address);
        // Called directly rather than through a click, so result() already shows accept or reject
        // on the next line.
        dialog.slot_ok();
    }

private slots:
    void initTestCase()
    {
        // Test mode keeps anything the program writes away from the real user's standard paths.
        QStandardPaths::setTestModeEnabled(true);
        // Application-wide preparation runs once, on the QApplication that QTEST_MAIN creates,
        // before any case.
        Velmora::PrepareApplication(qobject_cast<QApplication*>(qApp));
    }

    void init()
    {
        user = ScriptedUser();
        // Each entry scripts the look-up answer for one host name; the not found row expects a
        // name with no entry, such as nohost.example, to be unresolved.
        user.hosts["cams.example"] = ScriptedUser::answerWith({"192.0.2.10"});
        // These mixed answers decide which address wins: the first IPv4 one after an IPv6 one, an
        // IPv4-mapped address, or IPv6 when nothing else is there.
        user.hosts["dual.example"] = ScriptedUser::answerWith({"2001:db8::1", "192.0.2.11", "192.0.2.12"});
        user.hosts["mapped.example"] = ScriptedUser::answerWith({"2001:db8::2", "::ffff:192.0.2.13"});
        user.hosts["six.example"] = ScriptedUser::answerWith({"2001:db8::3"});
        // A failed look-up and one that succeeds with no addresses lead to different messages:
        // unresolved and invalid.
        user.hosts["broken.example"] = ScriptedUser::answerWith({}, QHostInfo::UnknownError);
        user.hosts["empty.example"] = ScriptedUser::answerWith({});
    }

    void cleaning_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("lookups");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("error");

        // Each recorded message is a level and a text joined by '|'.
        const QString invalid = "Error|DDNS/IP address is not valid.";
        const QString unresolved = "Error|DDNS host address could not be resolved.";
        QTest::newRow("https www") << "https://www.cams.example" << QStringList{"cams.example"} << "192.0.2.10" << "";
        QTest::newRow("http www") << "http://www.cams.example" << QStringList{"cams.example"} << "192.0.2.10" << "";
        QTest::newRow("https") << "https://cams.example" << QStringList{"cams.example"} << "192.0.2.10" << "";
        QTest::newRow("http") << "http://cams.example" << QStringList{"cams.example"} << "192.0.2.10" << "";
        QTest::newRow("www") << "www.cams.example" << QStringList{"cams.example"} << "192.0.2.10" << "";
        QTest::newRow("one prefix only") << "http://www.www.cams.example" << QStringList{"www.cams.example"}
                                         << "" << unresolved;
        // A scheme in capitals is not removed; what is left names no host and port.
        QTest::newRow("capital prefix kept") << "HTTPS://WWW.CAMS.EXAMPLE" << QStringList{} << "" << invalid;
        // Dotted numbers are used as the IP with no look-up, with or without a scheme.
        QTest::newRow("dotted address") << "10.0.0.5" << QStringList{} << "10.0.0.5" << "";
        QTest::newRow("http dotted address") << "http://10.0.0.5" << QStringList{} << "10.0.0.5" << "";
        // a.b.c.example is passed through as the IP without a look-up, while cams.example is
        // resolved.
        QTest::newRow("four labels") << "a.b.c.example" << QStringList{} << "a.b.c.example" << "";
        QTest::newRow("scheme only") << "http://" << QStringList{} << "" << invalid;
        QTest::newRow("www only") << "www." << QStringList{} << "" << invalid;
        QTest::newRow("empty") << "" << QStringList{} << "" << invalid;
        QTest::newRow("IPv4 before IPv6") << "dual.example" << QStringList{"dual.example"} << "192.0.2.11" << "";
        // The ::ffff: mapping is dropped, leaving the plain IPv4 address.
        QTest::newRow("mapped IPv4") << "mapped.example" << QStringList{"mapped.example"} << "192.0.2.13" << "";
        QTest::newRow("IPv6 only") << "six.example" << QStringList{"six.example"} << "2001:db8::3" << "";
        QTest::newRow("not found") << "nohost.example" << QStringList{"nohost.example"} << "" << unresolved;
        QTest::newRow("look-up failed") << "broken.example" << QStringList{"broken.example"} << "" << unresolved;
        // A look-up that succeeds but returns no address is reported as an invalid address, not as
        // unresolved.
        QTest::newRow("no address") << "empty.example" << QStringList{"empty.example"} << "" << invalid;
    }

    void cleaning()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, lookups);
        QFETCH(QString, ip);
        QFETCH(QString, error);

        AddDeviceDialog dialog;
        pressOk(dialog, typed);
        // An empty list proves that no look-up was made; otherwise the names appear in the order
        // they were resolved.
        QCOMPARE(user.lookups, lookups);
        QCOMPARE(dialog.ddns_url, typed); // kept as typed, also on failure
        if (error.isEmpty()) {
            QVERIFY(user.informations.isEmpty());
            // On acceptance, the public fields hold the cleaned values that the caller reads after
            // the dialog closes.
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.ip, ip);
            QCOMPARE(dialog.description, QString("Cam"));
            QCOMPARE(dialog.username, QString("admin"));
            QCOMPARE(dialog.password, QString("pw"));
            QCOMPARE(dialog.port, 80);
        } else {
            QCOMPARE(user.informations, QStringList{error});
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // On rejection the address field keeps the text as typed, so the user can correct it.
            QCOMPARE(dialog.addressEdit()->text(), typed);
        }
        // OK never fills in protocol or device_ui_type, whatever the address.
        QVERIFY(dialog.protocol.isEmpty());
        QVERIFY(dialog.device_ui_type.isEmpty());
    }

    // An address typed as a URL: the port goes to the port field (which may
    // hold its default), the path is left out, and the address is kept as
    // typed up to the end of its host.
    void addressAsUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("portField");
        QTest::addColumn<QStringList>("lookups");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("address"); // kept address; empty: refused
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error");

        const QString invalid = "Error|DDNS/IP address is not valid.";
        // With the port field empty the URL's port is taken, and the kept address stops before
        // ':8080'.
        QTest::newRow("port, empty field") << "http://10.0.0.5:8080" << "" << QStringList{} << "10.0.0.5"
                                           << "http://10.0.0.5" << 8080 << "";
        // The 80 in the field gives way to the 8080 in the URL, and the trailing '/' is dropped.
        QTest::newRow("port, field 80") << "http://10.0.0.5:8080/" << "80" << QStringList{} << "10.0.0.5"
                                        << "http://10.0.0.5" << 8080 << "";
        QTest::newRow("port, same field") << "10.0.0.5:8080" << "8080" << QStringList{} << "10.0.0.5" << "10.0.0.5"
                                          << 8080 << "";
        // Two different explicit ports are refused with both numbers named, and nothing is stored.
        QTest::newRow("port, other field") << "http://10.0.0.5:8080" << "81" << QStringList{} << "" << "" << 0
                                           << "Error|The address names port 8080, the port field 81. Remove one of them.";
        QTest::newRow("name with port and path") << "https://www.cams.example:8081/doc/index.html" << "" 
                                                 << QStringList{"cams.example"} << "192.0.2.10"
                                                 << "https://www.cams.example" << 8081 << "";
        QTest::newRow("path only") << "cams.example/http://" << "80" << QStringList{"cams.example"} << "192.0.2.10"
                                   << "cams.example" << 80 << "";
        // The brackets are removed for the look-up and the IP but kept in the stored address.
        QTest::newRow("bracketed IPv6 with port") << "http://[2001:db8::5]:8554" << "" << QStringList{"2001:db8::5"}
                                                  << "2001:db8::5" << "http://[2001:db8::5]" << 8554 << "";
        // Without brackets the colons are not read as a port separator, so the whole text is
        // looked up.
        QTest::newRow("bare IPv6") << "2001:db8::5" << "80" << QStringList{"2001:db8::5"} << "2001:db8::5"
                                   << "2001:db8::5" << 80 << "";
        // The port in the address must be a number from 1 to 65535; this row and the next two fall
        // outside that.
        QTest::newRow("port not a number") << "10.0.0.5:http" << "" << QStringList{} << "" << "" << 0 << invalid;
        QTest::newRow("port 0") << "10.0.0.5:0" << "" << QStringList{} << "" << "" << 0 << invalid;
        QTest::newRow("port above range") << "10.0.0.5:65536" << "" << QStringList{} << "" << "" << 0 << invalid;
        // Login details inside the URL are refused instead of being moved into the username and
        // password fields.
        QTest::newRow("login in the address") << "http://admin:pw@10.0.0.5" << "" << QStringList{} << "" << "" << 0
                                              << invalid;
    }

    void addressAsUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, portField);
        QFETCH(QStringList, lookups);
        QFETCH(QString, ip);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, error);

        // Scripted inside each case because init resets user; both IPv6 rows look this name up.
        user.hosts["2001:db8::5"] = ScriptedUser::answerWith({"2001:db8::5"});
        AddDeviceDialog dialog;
        pressOk(dialog, typed, portField);
        QCOMPARE(user.lookups, lookups);
        if (error.isEmpty()) {
            QVERIFY2(user.informations.isEmpty(), qPrintable(user.informations.join(", ")));
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.ip, ip);
            QCOMPARE(dialog.ddns_url, address);
            QCOMPARE(dialog.port, port);
        } else {
            QCOMPARE(user.informations, QStringList{error});
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(dialog.addressEdit()->text(), typed);
        }
    }

    void port_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("port");
        // An empty field is accepted as port 0, as is text with no digits; surrounding spaces are
        // trimmed.
        QTest::newRow("empty") << "" << true << 0;
        QTest::newRow("number") << "8080" << true << 8080;
        QTest::newRow("spaces") << " 554 " << true << 554;
        QTest::newRow("highest") << "65535" << true << 65535;
        QTest::newRow("no number") << "http" << true << 0;
        // Only values above 65535 or below zero are refused, including a number too large for any
        // built-in integer type.
        QTest::newRow("above range") << "65536" << false << 0;
        QTest::newRow("negative") << "-1" << false << 0;
        QTest::newRow("absurd") << "99999999999999999999" << false << 0;
    }

    void port()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, port);
        AddDeviceDialog dialog;
        // A fixed dotted address keeps address cleaning out of the port check.
        pressOk(dialog, "10.0.0.5", text);
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        if (accepted) {
            QCOMPARE(dialog.port, port);
            QVERIFY(user.informations.isEmpty());
        } else {
            QCOMPARE(user.informations, QStringList{"Error|Port is not valid."});
        }
    }

    void aVeryLongName()
    {
        AddDeviceDialog dialog;
        // Ten thousand characters: the description has no length limit and is stored whole.
        const QString name(10000, QChar('x'));
        dialog.setUserInteraction(user.interaction());
        dialog.nameEdit()->setText(name);
        dialog.addressEdit()->setText("10.0.0.5");
        // The port field is left empty, which the port rows show is accepted.
        dialog.slot_ok();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.description, name);
    }

    void forms()
    {
        AddDeviceDialog add;
        QCOMPARE(add.titleBar()->GetText(), QString("Add Device"));
        QVERIFY(add.deleteButton()->isHidden());
        // Both flags are masked out and checked: the dialog is its own frameless window, so only
        // its title bar can move it.
        QCOMPARE(add.windowFlags() & (Qt::Window | Qt::FramelessWindowHint), Qt::Window | Qt::FramelessWindowHint);
        QCOMPARE(add.passwordEdit()->echoMode(), QLineEdit::Password);
        // 80 is only a placeholder; the field's text stays empty, which the port rows accept as 0.
        QCOMPARE(add.portEdit()->placeholderText(), QString("80"));

        // Pre-filled from a discovered device: still the add form.
        AddDeviceDialog discovered;
        // With only the second address and the port given, the add form stays; the fully filled
        // call below switches to Settings.
        discovered.SetConfigurationContent("", "10.0.0.7", 8000, "", "", "", "");
        QCOMPARE(discovered.titleBar()->GetText(), QString("Add Device"));
        QVERIFY(discovered.deleteButton()->isHidden());
        QCOMPARE(discovered.addressEdit()->text(), QString("10.0.0.7"));
        QCOMPARE(discovered.portEdit()->text(), QString("8000"));

        AddDeviceDialog settings;
        // The last argument is the token that slot_delete sends back in its removal signal.
        settings.SetConfigurationContent("http://cam.example", "10.0.0.8", 81, "Hall", "admin", "pw", "{t}");
        QCOMPARE(settings.titleBar()->GetText(), QString("Settings"));
        QVERIFY(!settings.deleteButton()->isHidden());
        QCOMPARE(settings.addressEdit()->text(), QString("http://cam.example"));
        QCOMPARE(settings.nameEdit()->text(), QString("Hall"));
        QCOMPARE(settings.usernameEdit()->text(), QString("admin"));
        QCOMPARE(settings.passwordEdit()->text(), QString("pw"));

        QSignalSpy removals(&settings, &AddDeviceDialog::signal_button_clicked_remove_device);
        // Deleting emits exactly once with the token and rejects the dialog instead of accepting
        // it.
        settings.slot_delete();
        QCOMPARE(removals.size(), 1);
        QCOMPARE(removals[0][0].toString(), QString("{t}"));
        QCOMPARE(settings.result(), int(QDialog::Rejected));
    }

    void titleBarMovesTheDialog()
    {
        AddDeviceDialog dialog;
        dialog.move(100, 100);
        dialog.show();
        // Waiting for exposure makes pos() reflect a real placement before the drag starts.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TitleBarWidget* bar = dialog.titleBar();
        const QPoint start = dialog.pos();

        QSignalSpy drags(bar, &TitleBarWidget::signal_mouseDragEvent);
        // Press at (10, 10), then move to (40, 25): the dialog moves by the difference, (30, 15),
        // and one drag signal fires.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 25), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QCOMPARE(dialog.pos(), start + QPoint(30, 15));
        QCOMPARE(drags.size(), 1);

        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 25), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
        // After release, the same move event no longer shifts the dialog.
        QApplication::sendEvent(bar, &move);
        QCOMPARE(dialog.pos(), start + QPoint(30, 15));

        // Other buttons do not drag.
        QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        // A right-button press starts no drag, so the move that follows emits no further drag
        // signal.
        QApplication::sendEvent(bar, &right);
        QApplication::sendEvent(bar, &move);
        QCOMPARE(drags.size(), 1);
        QCOMPARE(bar->sizeHint(), QSize(100, 45));
    }
};

QTEST_MAIN(TestAddDeviceDialog)
#include "tst_adddevicedialog.moc"
