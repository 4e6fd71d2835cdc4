#pragma once

class QApplication;
class QString;

namespace YVN {

// Publishes the sizes, colours, pixmaps and main font as dynamic properties of
// the application object, sets the application font and installs the style
// sheet. Called once at start-up, before any widget is built.
void SetupStylesheet(QApplication* application);

// The style sheet text that SetupStylesheet installs.
QString ApplicationStyleSheet();

} // namespace YVN
