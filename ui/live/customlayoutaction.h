#pragma once

#include <QString>
#include <QWidgetAction>

class DrawWidget;
class QLabel;
class QPushButton;

// One entry of the "Custom Views" menu: a picture of the layout, the
// layout's description and a button (the entry's delete button), in a row.
// The row is the action's default widget and belongs to the action; the
// button handed in belongs to the row. The picture passes presses on, so a
// press on the picture or the text chooses the entry in the menu.
class CustomLayoutAction : public QWidgetAction
{
    Q_OBJECT

public:
    // imageResource: one resource path; empty gives no picture.
    CustomLayoutAction(QString imageResource, QPushButton* button, QString text, QObject* parent = nullptr);

    DrawWidget* GetImage() const { return image; }
    QLabel* GetLabel() const { return label; }
    QPushButton* GetButton() const { return button; }
    QString GetImageResource() const { return imageResource; }

private:
    QString imageResource;
    DrawWidget* image = nullptr; // in the row
    QLabel* label = nullptr;     // in the row
    QPushButton* button = nullptr; // in the row
};
