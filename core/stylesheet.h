#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QGuiApplication;

namespace YVN {

// Publishes the screen-relative sizes, the colours, the pixmaps and the fonts
// ("main_font" among them) as dynamic properties of the application object.
// The widget side of the style, the application font and the style sheet,
// is SetupStylesheet's (ui/common/applicationstyle.h), which calls this.
void PublishStyleProperties(QGuiApplication* application);

// The application font: Montserrat (where the system has it, else the
// default sans font) at 14 px.
QFont MainFont();

// The style sheet text that SetupStylesheet installs.
QString ApplicationStyleSheet();

// A colour of the application's palette by name: the application object's
// property of that name ("color_primary", "color_secondary", "color_white",
// "teriary_unselected", "teriary_backgrounds", "unselected_onPrimary") once
// SetupStylesheet has published it, the same value before that; also these,
// which are not published: "color_primary_border" (the inset border on the
// primary colour), "color_confirm", "color_cancel" and "color_input_border"
// (a dialog's OK button, its Cancel button's grey, its input fields' border);
// and the playback page's colours ("span_motion", "timeline_grid" ...),
// published too. An invalid colour for any other name.
QColor StyleColor(const char* name);
// The same colour as style sheets write it: "rgb(58, 73, 91)".
QString StyleSheetColor(const char* name);
// A font of the application's style properties by name ("font_timeline",
// "font_timeline_mono" ...); the built-in value before SetupStylesheet has
// run, the default font for an unknown name.
QFont StyleFont(const char* name);

} // namespace YVN
