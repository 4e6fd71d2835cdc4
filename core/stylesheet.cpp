#include "core/stylesheet.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPixmap>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QVariant>

namespace YVN {

namespace {

QString rule(const QString& selector, const QString& declaration)
{
    return selector + " { " + declaration + "; }";
}

// A run of single-declaration rules for one selector.
QString rules(const QString& selector, const QStringList& declarations)
{
    QString out;
    for (const QString& declaration : declarations)
        out += rule(selector, declaration);
    return out;
}

// The palette; the first six are published as properties of the application.
struct NamedColor
{
    const char* name;
    QColor color;
};
const NamedColor palette[] = {
    {"color_primary", QColor(58, 73, 91)},
    {"color_secondary", QColor(52, 103, 145)},
    {"color_white", QColor(255, 255, 255)},
    {"teriary_unselected", QColor(200, 200, 200)},
    {"teriary_backgrounds", QColor(243, 243, 243)},
    {"unselected_onPrimary", QColor(121, 126, 134)},
    {"color_primary_border", QColor(116, 126, 139)},
    // The dialogs' confirming button, the grey of their cancelling one and
    // the border of their input fields.
    {"color_confirm", QColor(92, 182, 91)},
    {"color_cancel", QColor(151, 151, 151)},
    {"color_input_border", QColor(216, 216, 216)},
};
constexpr int publishedColors = 6;

QString mainFontFamily()
{
    // Montserrat where the system has it; the default sans font otherwise.
    if (QFontDatabase().families().contains(QStringLiteral("Montserrat")))
        return QStringLiteral("Montserrat");
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// The colours of the playback page: its list, calendar, timeline and bars.
const NamedColor playbackColors[] = {
    {"color_action", QColor(92, 182, 91)},            // the green date button
    {"color_list_background", QColor(240, 240, 240)}, // recording list
    {"color_list_border", QColor(200, 200, 200)},
    {"color_list_open_text", QColor(61, 74, 91)},
    {"color_weekend", QColor(229, 229, 229)}, // weekend days of the calendar
    {"color_failure", QColor(208, 2, 27)},    // a failed search on its row
    {"timeline_grid", QColor(120, 125, 133)}, // column outlines of the timeline
    {"timeline_label", QColor(178, 178, 169)},
    {"span_default", QColor(74, 144, 226)}, // recorded spans on a timeline bar
    {"span_motion", QColor(208, 2, 27)},
    {"span_alarm", QColor(57, 204, 62)},
    {"span_type7", QColor(255, 216, 0)},
};

QString monospaceFamily()
{
    if (QFontDatabase().families().contains(QStringLiteral("Consolas")))
        return QStringLiteral("Consolas");
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QFont makeFont(const QString& family, int pixelSize, int weight)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The timeline's fonts: labels and message in the main font, the bars' labels
// and the hover read-out in a monospace one.
QFont builtInFont(const QByteArray& name)
{
    if (name == "font_timeline")
        return makeFont(mainFontFamily(), 10, QFont::Bold);
    if (name == "font_timeline_message")
        return makeFont(mainFontFamily(), 16, QFont::Normal);
    if (name == "font_timeline_mono")
        return makeFont(monospaceFamily(), 10, QFont::Bold);
    if (name == "font_timeline_readout")
        return makeFont(monospaceFamily(), 14, QFont::Bold);
    return QFont();
}

const char* const timelineFonts[] = {"font_timeline", "font_timeline_message", "font_timeline_mono",
                                     "font_timeline_readout"};

} // namespace

QColor StyleColor(const char* name)
{
    if (const QCoreApplication* application = QCoreApplication::instance()) {
        const QVariant published = application->property(name);
        if (published.canConvert<QColor>() && published.value<QColor>().isValid())
            return published.value<QColor>();
    }
    for (const NamedColor& entry : palette) {
        if (qstrcmp(entry.name, name) == 0)
            return entry.color;
    }
    for (const NamedColor& entry : playbackColors) {
        if (qstrcmp(entry.name, name) == 0)
            return entry.color;
    }
    return QColor();
}

QString StyleSheetColor(const char* name)
{
    const QColor color = StyleColor(name);
    return QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

QFont StyleFont(const char* name)
{
    if (const QCoreApplication* application = QCoreApplication::instance()) {
        const QVariant value = application->property(name);
        if (value.userType() == QMetaType::QFont)
            return value.value<QFont>();
    }
    return builtInFont(name);
}

QString ApplicationStyleSheet()
{
    const QString primary = StyleSheetColor("color_primary");
    const QString border = StyleSheetColor("color_primary_border").remove(QLatin1Char(' '));
    const QString unselected = StyleSheetColor("unselected_onPrimary");
    const QString white = StyleSheetColor("color_white");
    const QString primaryText = "color: " + primary;
    QString sheet;
    sheet += rule("LiveViewPage QPushButton:checked", primaryText);
    sheet += rule("LiveViewPage QPushButton", "border-style:none");
    sheet += rule("LiveViewPage QPushButton:checked", "border-style:none");
    sheet += rule("LiveViewPage QPushButton", "font-size: 16px");
    const QStringList messageBoxButton = {"border-style: solid", "font-size: 16px", "font-weight: bold", primaryText};
    sheet += rules("LiveViewPage QMessageBox QPushButton", messageBoxButton);
    sheet += rules("MainWindow QMessageBox QPushButton", messageBoxButton);
    sheet += rule("MainWindow QMessageBox", primaryText);
    sheet += rules(" RadioSelectWidget QGroupBox",
                   {"background-color: " + primary, "border-color: " + border, "border-width : 2px",
                    "border-style:inset", "border-radius: 10px"});
    sheet += rule(" RadioSelectWidget QGroupBox QRadioButton::indicator:checked",
                  "image: url(:/images/icons/small-selected)");
    sheet += rule(" RadioSelectWidget QGroupBox QRadioButton::indicator:unchecked", "image: url(:/images/icons/small)");
    sheet += rules(" RadioSelectWidget QGroupBox QRadioButton",
                   {"font: 'Montserrat'", "font-weight: bold", "background-color: " + primary,
                    "color: " + unselected});
    sheet += rule(" RadioSelectWidget QGroupBox QRadioButton:checked", "color: " + white);
    sheet += rules(" RadioSelectWidget QGroupBox QPushButton",
                   {"background-color: " + primary, "color: " + white, "border-style:none"});
    sheet += rule(" RadioSelectWidget QGroupBox QPushButton:checked", "border-style:none");
    sheet += rules("QLabel#device_label_name ", {"font-size: 16px", "font-weight: bold"});
    sheet += rules("QLabel#device_label_type ", {"font-size: 12px", "font-weight: bold"});
    sheet += rules("QLabel#playbackevent_label_name ", {"color: rgb(0, 0, 0)", "font-size: 16px", "font-weight: bold"});
    sheet += rules("QLabel#playbackevent_label_type ",
                   {"color: " + unselected, "font-size: 12px", "font-weight: bold"});
    sheet += rules("DeviceConfigurationPage QLabel", {"font-size: 14px", "font-weight: bold"});
    sheet += rule("QToolBar#toolbar_gridlayout", "background-color: " + primary);
    sheet += rules("QMenuBar#toolbar_menu_gridlayout",
                   {"background-color: " + primary, "font-weight: bold", "font-size: 12"});
    // The live page's menus scroll when they are longer than the screen (a
    // long list of custom layouts), instead of spreading over it in columns
    // and painting every entry. A menu reads this when it is made, as a child
    // of the page.
    sheet += rule("LiveViewPage QMenu", "menu-scrollable: 1");
    sheet += rules("QToolBar#toolbar_gridlayout QPushButton",
                   {"background-color: " + primary, "color: " + white});
    sheet += rules("PlaybackHistogramContainer QPushButton", {"background-color: transparent", "border-style:none"});
    sheet += rule("PlaybackHistogramContainer QPushButton:hover", "border: 1px solid " + StyleSheetColor("teriary_backgrounds"));
    return sheet;
}

QFont MainFont()
{
    QFont font(mainFontFamily());
    font.setPixelSize(14);
    return font;
}

void PublishStyleProperties(QGuiApplication* application)
{
    if (!application)
        return;

    // Without a screen (headless start) size everything for a 1920 x 1080 one.
    QSize screen(1920, 1080);
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        if (primary->geometry().width() > 0 && primary->geometry().height() > 0)
            screen = primary->geometry().size();
    } else {
        qCWarning(lcCore) << Q_FUNC_INFO << ", no primary screen; sizing for 1920 x 1080";
    }
    const double W = screen.width();
    const double H = screen.height();
    const double r = H / W;
    const int h = int(0.125 * W);

    application->setProperty("devicewidget_size_normal", QSize(h, int(1.25 * h)));
    application->setProperty("devicewidget_size_compact", QSize(h, int(0.5 * h)));
    application->setProperty("devicewidget_size_flat", QSize(int(W), int(H / 12)));
    application->setProperty("mainwindow_size", QSize(1440, int(1440 * r)));
    application->setProperty("devicecontainer_size", QSize(720, int(720 * r)));
    application->setProperty("devicecontainer_size_thin", QSize(360, int(360 * r)));
    application->setProperty("devicewidget_size", QSize(100, 80));

    for (int i = 0; i < publishedColors; ++i)
        application->setProperty(palette[i].name, palette[i].color);

    application->setProperty("pixmap_unknown_device", QPixmap(":/images/sized/128/unknowndevice"));
    application->setProperty("pixmap_icon_arrow_down_primary", QPixmap(":/images/icons/arrow-down-primary"));
    application->setProperty("pixmap_icon_arrow_up_white", QPixmap(":/images/icons/arrow-up-white"));
    application->setProperty("pixmap_status_green", QPixmap(":/images/sized/16/status_green"));
    application->setProperty("pixmap_status_yellow", QPixmap(":/images/sized/16/status_yellow"));
    application->setProperty("pixmap_status_red", QPixmap(":/images/sized/16/status_red"));
    application->setProperty("pixmap_status_gray", QPixmap(":/images/sized/16/status_gray"));
    application->setProperty("pixmap_add_device_med", QPixmap(":/images/icons/add-device-med"));
    application->setProperty("pixmap_settings", QPixmap(":/images/icons/settings"));
    application->setProperty("pixmap_settings_white", QPixmap(":/images/icons/settings-white"));

    for (const NamedColor& entry : playbackColors)
        application->setProperty(entry.name, entry.color);
    for (const char* name : timelineFonts)
        application->setProperty(name, builtInFont(name));

    application->setProperty("main_font", MainFont());
}

} // namespace YVN
