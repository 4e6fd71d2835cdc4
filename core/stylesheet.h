#pragma once

#include <QColor>
#include <QFont>

class QApplication;
class QString;

namespace YVN {

// Publishes the sizes, colours, pixmaps and main font as dynamic properties of
// the application object, sets the application font and installs the style
// sheet. Called once at start-up, before any widget is built.
void SetupStylesheet(QApplication* application);

// The style sheet text that SetupStylesheet installs.
QString ApplicationStyleSheet();

// A colour or a font of the application's style properties, by property name
// ("color_primary", "span_motion", "font_timeline" ...). Widgets take their
// colours and fonts from here instead of typing them again. Before
// SetupStylesheet has run (tools, tests) the built-in value is returned; an
// unknown name gives an invalid colour or the default font.
QColor StyleColor(const char* name);
QFont StyleFont(const char* name);

} // namespace YVN
