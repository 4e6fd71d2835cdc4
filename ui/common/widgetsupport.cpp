/*
 * Publishes the style properties, then sets the main font and the application style sheet in that
 * order, and finds the first top-level main window.
 */
#include "ui/common/widgetsupport.h"

#include "core/stylesheet.h"

#include <QApplication>
#include <QMainWindow>

namespace YVN {

void SetupStylesheet(QApplication* application)
{
    if (!application)
        return;
    PublishStyleProperties(application);
    QApplication::setFont(MainFont());
    application->setStyleSheet(ApplicationStyleSheet());
}

QMainWindow* getMainWindow()
{
    // Only top-level widgets are searched, so a main window placed inside another widget is never
    // returned.
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            return window;
    }
    return nullptr;
}

} // namespace YVN
