#pragma once

class QApplication;
class QMainWindow;

// The application-wide helpers of the style and the utilities that need the
// widgets module; the rest of them lives in core/, which does without it.
namespace YVN {

// Gives the application its look in one call at start-up, before any widget
// is built: publishes the style properties (core/stylesheet.h), makes the
// main font the font of every widget class and installs the application
// style sheet. A null application does nothing.
void SetupStylesheet(QApplication* application);

// The first top-level QMainWindow, or null.
QMainWindow* getMainWindow();

} // namespace YVN
