/*
 * Lays out the image and the caption on a stylesheet-coloured background, and moves the parent
 * widget while the left button drags. A left press records where it landed. Each move then shifts
 * the parent by the cursor's offset from that point and reports the position through
 * signal_mouseDragEvent, until the release.
 */
#include "ui/common/titlebarwidget.h"
#include "core/logging.h"

#include "core/stylesheet.h"
#include "ui/common/drawwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

TitleBarWidget::TitleBarWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout;
    // Made without a parent; the layout reparents it to this widget once setLayout runs.
    image = new DrawWidget(nullptr, nullptr);
    image->setMinimumSize(32, 32);
    caption = new QLabel;
    caption->setTextFormat(Qt::PlainText);
    caption->setStyleSheet(QString("QLabel { font-size: 14px; }") + "QLabel { font-weight: bold; }"
                           + "QLabel { color: " + YVN::StyleSheetColor("color_white") + "; }");
    layout->addWidget(image);
    layout->addWidget(caption);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    setLayout(layout);
    setStyleSheet("QWidget { background-color: " + YVN::StyleSheetColor("color_primary") + "; }");
}

void TitleBarWidget::SetText(QString text)
{
    caption->setText(text);
}

QString TitleBarWidget::GetText() const
{
    return caption->text();
}

QSize TitleBarWidget::sizeHint() const
{
    return QSize(100, 45);
}

void TitleBarWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = true;
    pressPosition = event->localPos().toPoint();
}

void TitleBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = false;
    pressPosition = QPoint(0, 0);
}

void TitleBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    if (QWidget* parent = parentWidget())
        parent->move(parent->pos() + event->pos() - pressPosition);
    qCDebug(lcUi) << Q_FUNC_INFO << ", epos=" << event->pos() << ", mpos=" << pressPosition;
    emit signal_mouseDragEvent(event->pos());
}

void TitleBarWidget::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Plain QWidget subclasses draw a style-sheet background only through PE_Widget.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
