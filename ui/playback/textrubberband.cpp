/*
 * Paints the rubber band frame, then an optional fill and the stored text centred inside it,
 * repainting only when the text changes.
 */
#include "ui/playback/textrubberband.h"

#include <QPainter>

TextRubberBand::TextRubberBand(QRubberBand::Shape shape, QWidget* parent)
    : QRubberBand(shape, parent)
{
}

void TextRubberBand::SetText(QString textArg)
{
    if (text == textArg)
        return;
    text = textArg;
    update();
}

void TextRubberBand::paintEvent(QPaintEvent* event)
{
    QRubberBand::paintEvent(event);
    QPainter painter(this);
    // Starts one pixel in and ends two short of the right and bottom edges.
    const QRect r(1, 1, width() - 3, height() - 3);
    if (fillColor.isValid())
        painter.fillRect(r, fillColor);
    painter.setFont(font);
    if (textColor.isValid())
        painter.setPen(textColor);
    painter.drawText(r, Qt::AlignCenter, text);
}
