/*
 * Paints a focus-aware layout button. resizeEvent works out where the pixmap and the caption go,
 * paintEvent draws them with the focused or normal look, and each focus change triggers a repaint
 * so that the look follows the keyboard focus. A press emits clicked at once, without waiting for
 * the release.
 */
#include "ui/live/layoutselectionbutton.h"

#include "core/stylesheet.h"

#include <QApplication>
#include <QPainter>

LayoutSelectionButton::LayoutSelectionButton(QString captionArg, QPixmap normalArg, QPixmap focusedArg,
                                             int layoutIndexArg, QWidget* parent)
    : QWidget(parent)
    , layoutIndex(layoutIndexArg)
    , caption(captionArg)
    , pixmapNormal(normalArg)
    , pixmapFocused(focusedArg)
{
    setFocusPolicy(Qt::StrongFocus);
}

QSize LayoutSelectionButton::sizeHint() const
{
    // A 48x48 pixmap gives a hint of 56x68: 4 pixels on each side and 20 extra rows for the
    // caption. A null pixmap gives 64x32.
    if (pixmapNormal.width() > 0)
        return QSize(pixmapNormal.width() + 8, pixmapNormal.height() + 20);
    return QSize(64, 32);
}

void LayoutSelectionButton::mousePressEvent(QMouseEvent*)
{
    emit clicked();
}

void LayoutSelectionButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void LayoutSelectionButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void LayoutSelectionButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int pw = pixmapNormal.width();
    const int ph = pixmapNormal.height();
    // A null pixmap leaves both rectangles as they were, so paintEvent draws into empty or stale
    // areas.
    if (pw <= 0)
        return;
    const int dx = (width() - pw) / 2;
    if (!caption.isEmpty()) {
        pixmapRect = QRect(dx, 0, pw, ph);
        // The caption band starts one row above the pixmap's bottom edge and ends one row above
        // the widget's bottom edge, spanning the full width.
        textRect = QRect(QPoint(0, ph - 1), QPoint(width() - 1, height() - 2));
    } else {
        // Without a caption, the pixmap is centred both horizontally and vertically.
        pixmapRect = QRect(dx, (height() - ph) / 2, pw, ph);
    }
}

void LayoutSelectionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(pixmapRect, hasFocus() ? pixmapFocused : pixmapNormal);
    if (caption.isEmpty())
        return;
    painter.setPen(YVN::StyleColor(hasFocus() ? "color_white" : "unselected_onPrimary"));
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignCenter, caption);
}
