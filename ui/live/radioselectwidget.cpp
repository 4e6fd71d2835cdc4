/*
 * Builds a frameless, translucent pop-up that stacks radio buttons, push buttons and separators in
 * one column inside a group box. All buttons share one QButtonGroup, whose idClicked is connected
 * to clicked. The Add methods depend on the constructor having given the group box a QGridLayout.
 * The pop-up hides when the main window moves, when the widget it opens from is hidden, or when it
 * loses the focus.
 */
#include "ui/live/radioselectwidget.h"

#include "ui/common/widgetsupport.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>

namespace {

void addToGroupLayout(QGroupBox* box, QWidget* widget)
{
    // static_cast is sound only because the constructor installs a QGridLayout on the group box.
    auto* layout = static_cast<QGridLayout*>(box->layout());
    // Each new widget lands in column 0 of a row after the existing ones, so the items appear in
    // call order.
    layout->addWidget(widget, layout->rowCount(), 0);
}

QSize firstIconSize(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // Falls back to 24x24 when the icon lists no sizes.
    return sizes.isEmpty() ? QSize(24, 24) : sizes.first();
}

} // namespace

RadioSelectWidget::RadioSelectWidget(QWidget* parent)
    : QWidget(parent)
{
    // The application's main window: the pop-up hides when it moves.
    watchedWindow = YVN::getMainWindow();
    if (watchedWindow)
        watchedWindow->installEventFilter(this);

    // The widget it opens from: the pop-up goes when that widget is hidden
    // (its page left, its cell taken out of the layout), whether or not the
    // pop-up ever had the focus.
    if (parent)
        parent->installEventFilter(this);

    // Made without a parent; it becomes this widget's child once setLayout installs outerLayout.
    groupBox = new QGroupBox(nullptr);
    // Parented to the group box, so it is deleted with it.
    buttonGroup = new QButtonGroup(groupBox);
    outerLayout = new QGridLayout();
    // The frame fills the pop-up: where windows cannot be translucent (no
    // compositor) only its round corners show the background.
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(groupBox);

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    // Push buttons are added with id -1, for which QButtonGroup assigns automatic negative ids.
    connect(buttonGroup, &QButtonGroup::idClicked, this, &RadioSelectWidget::clicked);

    groupBox->setLayout(new QGridLayout());
    setLayout(outerLayout);
}

void RadioSelectWidget::AddRadioButton(QString text, QIcon* icon, int fontPixelSize, bool alignLeft,
                                       QString uncheckedImage, QString checkedImage, int id)
{
    // Adding the button to the group box's layout reparents it to the group box.
    auto* button = new QRadioButton(text, this);
    buttonGroup->addButton(button, id);

    // For example, size 14 with alignLeft and no images gives " QRadioButton { font: bold 14px; }
    // QRadioButton { text-align: left; }".
    QString style = " QRadioButton { font: bold " + QString::number(fontPixelSize) + "px; }";
    if (!uncheckedImage.isEmpty()) {
        style += " QRadioButton { width: 24px; height: 24px; }";
        style += " QRadioButton:unchecked { image: url(" + uncheckedImage + "); }";
    }
    if (!checkedImage.isEmpty())
        style += " QRadioButton:checked { image: url(" + checkedImage + "); }";
    if (alignLeft) {
        style += " QRadioButton { text-align: left; }";
        button->setLayoutDirection(Qt::LeftToRight);
    } else {
        style += " QRadioButton { text-align: right; }";
        // Right-to-left puts the indicator to the right of the text.
        button->setLayoutDirection(Qt::RightToLeft);
    }
    button->setStyleSheet(style);

    if (icon) {
        button->setIcon(*icon);
        button->setIconSize(firstIconSize(*icon));
    }
    addToGroupLayout(groupBox, button);
}

void RadioSelectWidget::AddButton(QString text, QIcon* icon, int fontPointSize, bool leftToRight)
{
    auto* button = new QPushButton(text, this);
    buttonGroup->addButton(button, -1);
    button->setLayoutDirection(leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    button->setStyleSheet(" QPushButton { font: " + QString::number(fontPointSize) + "pt 'Montserrat'; }");
    if (icon) {
        button->setIcon(*icon);
        button->setIconSize(firstIconSize(*icon));
        button->setContentsMargins(1, 1, 1, 1);
    }
    addToGroupLayout(groupBox, button);
}

void RadioSelectWidget::AddSeparator()
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    addToGroupLayout(groupBox, line);
}

void RadioSelectWidget::SetCheckedButtonIndex(int id)
{
    // An unknown id finds no button, so nothing changes.
    if (QAbstractButton* button = buttonGroup->button(id))
        button->setChecked(true);
}

bool RadioSelectWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow && event->type() == QEvent::Move && isVisible())
        hide();
    else if (watched == parentWidget() && event->type() == QEvent::Hide && isVisible())
        hide();
    // The event is never consumed, so the watched objects still handle it.
    return QObject::eventFilter(watched, event);
}

void RadioSelectWidget::focusOutEvent(QFocusEvent*)
{
    if (isVisible())
        hide();
}
