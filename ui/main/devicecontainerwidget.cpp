#include "ui/main/devicecontainerwidget.h"

#include "ui/main/mainwindow.h"

#include <QApplication>
#include <QVariant>

DeviceContainerWidget::DeviceContainerWidget(QWidget* parent)
    : QWidget(parent)
{
}

QSize DeviceContainerWidget::sizeHint() const
{
    MainWindow* window = MainWindow::getMainWindow();
    const char* name = (window && window->getCurrentPageIndex() == 1) ? "devicecontainer_size_thin"
                                                                       : "devicecontainer_size";
    const QVariant size = qApp->property(name);
    return size.isValid() ? size.toSize() : QWidget::sizeHint();
}

void DeviceContainerWidget::slot_deviceRemoved(QString)
{
}
