#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class DrawWidget;
class QLabel;

// The dark title bar of the frameless dialogs: an image and a bold caption.
// Dragging it with the left button moves the parent dialog.
class TitleBarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBarWidget(QWidget* parent = nullptr);

    void SetText(QString text);
    QString GetText() const;
    DrawWidget* GetImage() { return image; }

    QSize sizeHint() const override;

signals:
    void signal_mouseDragEvent(QPoint posArg);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DrawWidget* image = nullptr;
    QLabel* caption = nullptr;
    bool pressed = false;
    QPoint pressPosition;
};
