/*
 * Shows one video source of a device as a row of the playback recording list, and owns the
 * recorded spans handed to it. The constructor builds the row's picture, name and type labels and
 * a hidden failure line that SetSearchError fills in and shows. AddEvents takes over span
 * pointers, drops nulls and repeats by a type/start/end key, and keeps the rest in arrival order.
 * For each kept span it hangs a lightweight SpanTreeItem under the row's tree item, and that item
 * reads its data from the owned span on demand. Pressing the row starts a drag whose payload is
 * built from the device token.
 */
#include "ui/playback/playbackeventwidget.h"

#include "core/logging.h"
#include "core/stylesheet.h"
#include "ui/live/dragpayloads.h"
#include "ui/common/drawwidget.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// A span row of the recording list. It answers the item data of a span row
// (background, tokens, the span, the alert icon and the text) from the span
// its device row owns, instead of keeping copies: a day has tens of
// thousands of span rows. It is read only while it is in the tree, and it
// leaves the tree together with its device row.
class SpanTreeItem : public QTreeWidgetItem
{
public:
    // The span pointer is borrowed from the device row's ownedSpans and is dereferenced on every
    // data() call; the icon is the row's shared eventIcon.
    SpanTreeItem(const QString& deviceTokenArg, const QString& sourceTokenArg, const YVN::EventTimeSpan* spanArg,
                 const QIcon& iconArg)
        : QTreeWidgetItem(0)
        , deviceToken(deviceTokenArg)
        , sourceToken(sourceTokenArg)
        , span(spanArg)
        , icon(iconArg)
    {
    }

    // Only column 0 is answered from the span. UserRole gives the device token, UserRole+1 the
    // source token and UserRole+2 the whole span wrapped in a QVariant, so readers of a selected
    // row can get all three without reaching the widget.
    QVariant data(int column, int role) const override
    {
        if (column != 0)
            return QTreeWidgetItem::data(column, role);
        switch (role) {
        case Qt::BackgroundRole:
            return YVN::StyleColor("color_white");
        case Qt::UserRole:
            return deviceToken;
        case Qt::UserRole + 1:
            return sourceToken;
        case Qt::UserRole + 2:
            return QVariant::fromValue(*span);
        case Qt::DecorationRole:
            return icon;
        case Qt::DisplayRole:
            return PlaybackEventWidget::DisplayText(*span);
        default:
            return QTreeWidgetItem::data(column, role);
        }
    }

private:
    QString deviceToken;
    QString sourceToken;
    const YVN::EventTimeSpan* span;
    QIcon icon;
};

} // namespace

// itemArg may be null; AddEvents then still keeps and de-duplicates spans but builds no span rows.
PlaybackEventWidget::PlaybackEventWidget(QString deviceTokenArg, QString sourceTokenArg, QTreeWidgetItem* itemArg,
                                         QWidget* parent)
    : QWidget(parent)
    , treeItem(itemArg)
    , deviceToken(deviceTokenArg)
    , videoSourceToken(sourceTokenArg)
{
    // Created without a parent; setLayout at the end reparents it and the labels to this row.
    deviceImage = new DrawWidget(nullptr, nullptr);
    deviceImage->SetImageByResourcePrefix(":images/sized", "unknowndevice", QIcon::Normal, QIcon::Off);
    deviceImage->SetIgnoreMouseClicks(true);
    deviceImage->setMinimumSize(64, 64);

    horizontalLayout = new QHBoxLayout();
    verticalLayout = new QVBoxLayout();
    nameLabel = new QLabel();
    typeLabel = new QLabel();
    statusLabel = new QLabel();

    // The white background comes from the recording list's style sheet, one
    // sheet for every row rather than one per row.

    eventIcon.addPixmap(QPixmap(":/images/icons/alert-motion@2x"), QIcon::Normal, QIcon::Off);
    // Two pixmaps of different sizes in the same mode and state; QIcon picks the one closest to
    // the requested size.
    eventIcon.addPixmap(QPixmap(":/images/icons/alert-motion"), QIcon::Normal, QIcon::Off);

    nameLabel->setObjectName("playbackevent_label_name");
    typeLabel->setObjectName("playbackevent_label_type");
    statusLabel->setObjectName("playbackevent_label_status");
    // Translucent labels let the list's style-sheet background show through instead of painting
    // their own.
    for (QLabel* label : {nameLabel, typeLabel, statusLabel}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    // Only the status label gets the failure colour, and it stays hidden until a search error
    // arrives.
    QPalette failure = statusLabel->palette();
    failure.setColor(QPalette::WindowText, YVN::StyleColor("color_failure"));
    statusLabel->setPalette(failure);
    statusLabel->hide();

    horizontalLayout->addWidget(deviceImage, 0);
    horizontalLayout->addWidget(nameLabel, 0);
    horizontalLayout->addWidget(typeLabel, 0);
    horizontalLayout->setContentsMargins(1, 0, 6, 0);
    verticalLayout->setContentsMargins(1, 2, 1, 2);
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addWidget(statusLabel);
    setLayout(verticalLayout);
}

// Leaves every widget pointer null, which is why the setters and getters below check them before
// use.
PlaybackEventWidget::PlaybackEventWidget(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f)
    , deviceToken(QStringLiteral(""))
{
}

PlaybackEventWidget::~PlaybackEventWidget() = default;

// Stored as given; only the ip and port have getters on this class.
void PlaybackEventWidget::SetDeviceInfo(QString usernameArg, QString passwordArg, QString& ipArg, int& portArg,
                                        QString& protocolArg)
{
    username = usernameArg;
    password = passwordArg;
    ip = ipArg;
    port = portArg;
    protocol = protocolArg;
}

void PlaybackEventWidget::SetName(QString name)
{
    if (nameLabel)
        nameLabel->setText(name);
}

void PlaybackEventWidget::SetType(QString type)
{
    if (typeLabel)
        typeLabel->setText(type);
}

QString PlaybackEventWidget::GetName() const
{
    return nameLabel ? nameLabel->text() : QString();
}

QString PlaybackEventWidget::GetType() const
{
    return typeLabel ? typeLabel->text() : QString();
}

void PlaybackEventWidget::SetImage(QString prefix, QString name)
{
    if (deviceImage)
        deviceImage->SetImageByResourcePrefix(prefix, name, QIcon::Normal, QIcon::Off);
}

QIcon PlaybackEventWidget::GetIcon() const
{
    return deviceImage ? deviceImage->GetIcon() : QIcon();
}

// With empty text, the result is the start and end in Qt::TextDate form joined by " - ".
QString PlaybackEventWidget::DisplayText(const YVN::EventTimeSpan& span)
{
    if (!span.text.isEmpty())
        return span.text;
    return span.start.toString(Qt::TextDate) + QStringLiteral(" - ") + span.end.toString(Qt::TextDate);
}

void PlaybackEventWidget::AddEvents(QList<YVN::EventTimeSpan*> list)
{
    qCDebug(lcUi) << "void PlaybackEventWidget::AddEvents(QList<YVN::EventTimeSpan *>)" << list.size();

    // The span rows are made apart from the tree and added in one step: each
    // row added to a shown tree on its own would make the view update.
    QList<QTreeWidgetItem*> spanRows;
    spanRows.reserve(list.size());
    for (YVN::EventTimeSpan* span : qAsConst(list)) {
        // Wrapping each pointer at once means a null or a duplicate that hits continue is freed
        // when this iteration ends.
        std::unique_ptr<YVN::EventTimeSpan> owned(span);
        if (!owned)
            continue;
        // Text and file name are not in the key, so two spans that differ only in those count as
        // one; the second is freed.
        const SpanKey key = SpanKey::Of(owned->type, owned->start, owned->end);
        if (eventKeys.contains(key))
            continue; // a duplicate: freed here
        eventKeys.insert(key);
        // Raw pointers stay valid after the move below because moving a unique_ptr, or
        // reallocating the vector that holds it, never moves the span itself.
        eventCollection.append(owned.get());
        if (treeItem)
            spanRows.append(new SpanTreeItem(deviceToken, videoSourceToken, owned.get(), eventIcon));
        ownedSpans.push_back(std::move(owned));
    }
    // addChildren gives the new items to the tree item, which deletes them with itself.
    if (treeItem && !spanRows.isEmpty())
        treeItem->addChildren(spanRows);
}

void PlaybackEventWidget::SetSearchError(QString errorText)
{
    // Kept even when the row has no status label, so GetSearchError still reports it.
    searchError = errorText;
    if (!statusLabel)
        return;
    statusLabel->setText(tr("Search failed: %1").arg(errorText));
    statusLabel->setToolTip(errorText);
    statusLabel->show();
}

QSize PlaybackEventWidget::sizeHint() const
{
    const QVariant size = qApp->property("devicewidget_size");
    // Reads a size shared through an application property; without a valid one, (-1, -1) tells
    // layouts the row has no preferred size.
    return size.canConvert<QSize>() && size.toSize().isValid() ? size.toSize() : QSize(-1, -1);
}

void PlaybackEventWidget::slot_button_clicked_settings()
{
    qCDebug(lcUi) << "void PlaybackEventWidget::slot_button_clicked_settings()";
    emit signal_button_settings(deviceToken);
}

void PlaybackEventWidget::mousePressEvent(QMouseEvent* event)
{
    // When clicks are ignored, the press passes on to the parent, such as the list, instead of
    // starting a drag.
    if (ignoreMouseClicks) {
        event->ignore();
        return;
    }
    auto* mimeData = new QMimeData();
    mimeData->setData(YVN::MimeOnvifDevice, YVN::MakeDevicePayload(deviceToken));
    // Without a device image the pixmap is null, and the hotspot works out to (0, 0).
    const QPixmap pixmap = deviceImage ? deviceImage->GetDrawPixmap(deviceImage->size()) : QPixmap();
    auto* drag = new QDrag(this);
    drag->setPixmap(pixmap);
    drag->setMimeData(mimeData);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    // exec runs its own event loop until the drop or cancel, so a press on the row never reaches a
    // click or selection.
    drag->exec(Qt::MoveAction);
}

void PlaybackEventWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Swallowed so that the release after a drag does not propagate.
    Q_UNUSED(event)
}

void PlaybackEventWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Ignored so that moves reach the parent widget.
    event->ignore();
}

void PlaybackEventWidget::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass paints no style-sheet background itself; drawing PE_Widget is what
    // makes the list's row style show.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
