#pragma once

#include <QAbstractItemDelegate>

// Paints a span item (its icon and its span's display text) in a 200 x 60
// cell; no view uses it yet.
class ListDelegate : public QAbstractItemDelegate
{
public:
    explicit ListDelegate(QObject* parent = nullptr);
    ~ListDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
