#pragma once

#include <QLabel>

// A label that emits clicked() when pressed. Nothing in the application makes
// one yet; it is kept for pages that want a caption to act as a button.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~ClickableLabel() override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
