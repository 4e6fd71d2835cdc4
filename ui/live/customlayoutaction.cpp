/*
 * Builds the single row that a menu shows for one custom layout: a picture, a plain-text label, an
 * expanding spacer, and then the optional button, which the spacer pushes to the right edge. The
 * action itself holds the row and the sub-widgets it is built from.
 */
#include "ui/live/customlayoutaction.h"

#include "ui/common/drawwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

CustomLayoutAction::CustomLayoutAction(QString imageResourceArg, QPushButton* buttonArg, QString text,
                                       QObject* parent)
    : QWidgetAction(parent)
    , imageResource(imageResourceArg)
    , button(buttonArg)
{
    auto* row = new QWidget(nullptr);
    auto* layout = new QHBoxLayout();
    image = new DrawWidget(nullptr, nullptr);
    image->SetIgnoreMouseClicks(true);
    image->setMinimumSize(32, 32);
    // An empty resource skips loading, but the 32x32 minimum still reserves the picture's space in
    // the row.
    if (!imageResource.isEmpty())
        image->SetImageByResourcePrefix(imageResource, QIcon::Normal, QIcon::Off);
    // A description is the user's text, never markup.
    label = new QLabel(nullptr);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    layout->addWidget(image);
    layout->addWidget(label);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    if (button)
        layout->addWidget(button);
    row->setLayout(layout);
    // From here the action owns the row, and the menu shows the row in place of a plain text
    // entry.
    setDefaultWidget(row);
    setText(text);
}
