/*
 * Emits clicked() on every press of any mouse button, bypassing QLabel's own handling.
 */
#include "ui/common/clickablelabel.h"

ClickableLabel::ClickableLabel(QWidget* parent, Qt::WindowFlags)
    : QLabel(parent)
{
}

ClickableLabel::~ClickableLabel() = default;

void ClickableLabel::mousePressEvent(QMouseEvent*)
{
    emit clicked();
}
