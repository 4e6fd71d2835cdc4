#pragma once

// Where the GUI thread's time goes between two ticks of the bench's 10 ms
// timer: every event delivered on the GUI thread is timed through the
// application's notify(). For the deliveries the event loop makes itself
// (depth 0) the watch keeps, per interval between two ticks, their total
// time, their time by kind (receiver class and event type), and the longest
// one with the chain of its longest nested deliveries (what the receiver
// sent on while it handled the event). A tick takes the interval's account
// and starts the next one.
//
// The receiver is named by its class; a QTimer or a QSocketNotifier also by
// its object name, when it has one, and its parent's class (the object that
// owns it). Receivers are only read while their event is delivered: nothing
// is kept of them but their classes' names, which are static, and the names
// of the timers and notifiers, kept for the watch's life.
//
// The cost: two reads of the monotonic clock per event (tens of ns) and, at
// depth 0, a look-up among the kinds seen since the last tick.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace Bench {

class GuiBlockWatch
{
public:
    // One delivery: the receiver's class, its object name and its owner's
    // class for a timer or a socket notifier (else nullptr), the event type,
    // and its time.
    struct Step
    {
        const char* receiver = nullptr;
        const char* name = nullptr;
        const char* owner = nullptr;
        int type = 0;
        qint64 ns = 0;
    };
    // A delivery and, below it, its longest nested delivery, and so on.
    static constexpr int MaxDepth = 4;
    struct Path
    {
        std::array<Step, MaxDepth> steps{};
        int length = 0;
    };
    struct Kind
    {
        Step step; // the kind's receiver and event; its ns is the kind's total
        int count;
    };
    // The deliveries of the event loop between two ticks.
    struct Interval
    {
        qint64 deliveredNs = 0;
        int deliveries = 0;
        Path longest;
        std::vector<Kind> kinds;
    };

    GuiBlockWatch() { clock.start(); }

    // Wraps one delivery on the GUI thread; call delivers the event.
    template <typename Call>
    bool deliver(QObject* receiver, QEvent* event, Call&& call)
    {
        if (depth >= int(frames.size()))
            return call();
        Frame& frame = frames[depth];
        frame.longestChild = Path{};
        frame.step.receiver = receiver->metaObject()->className();
        frame.step.name = nullptr;
        frame.step.owner = nullptr;
        if (qobject_cast<QTimer*>(receiver) || qobject_cast<QSocketNotifier*>(receiver)) {
            frame.step.name = keptName(receiver->objectName());
            if (receiver->parent())
                frame.step.owner = receiver->parent()->metaObject()->className();
        }
        frame.step.type = int(event->type());
        ++depth;
        const qint64 start = clock.nsecsElapsed();
        const bool result = call();
        const qint64 ns = clock.nsecsElapsed() - start;
        --depth;
        Frame& done = frames[depth];
        done.step.ns = ns;
        Path path;
        path.steps[0] = done.step;
        path.length = 1;
        for (int i = 0; i < done.longestChild.length && path.length < MaxDepth; ++i)
            path.steps[path.length++] = done.longestChild.steps[i];
        if (depth > 0) {
            Path& sibling = frames[depth - 1].longestChild;
            if (sibling.length == 0 || ns > sibling.steps[0].ns)
                sibling = path;
        } else {
            account(path);
        }
        return result;
    }

    // The account since the last call, and a new one from now.
    Interval take()
    {
        Interval taken;
        std::swap(taken, current);
        current.kinds.reserve(taken.kinds.size());
        return taken;
    }

    // "Timer QTimer deviceTableSave(MainWindow)".
    static QString describe(const Step& step)
    {
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(step.type);
        QString receiver = QString::fromLatin1(step.receiver);
        if (step.name)
            receiver += QLatin1Char(' ') + QString::fromUtf8(step.name);
        if (step.owner)
            receiver += QStringLiteral("(%1)").arg(QString::fromLatin1(step.owner));
        return QStringLiteral("%1 %2").arg(type ? QString::fromLatin1(type) : QString::number(step.type), receiver);
    }

    // "deliveries 71.0 ms in 12; longest 69.8 ms: <step> 69.8 > <step> 40.1 ...; by kind: ...".
    static QString describe(const Interval& interval)
    {
        QStringList chain;
        for (int i = 0; i < interval.longest.length; ++i) {
            const Step& step = interval.longest.steps[i];
            chain << QStringLiteral("%1 %2 ms").arg(describe(step)).arg(step.ns / 1e6, 0, 'f', 1);
        }
        std::vector<Kind> kinds = interval.kinds;
        std::sort(kinds.begin(), kinds.end(), [](const Kind& a, const Kind& b) { return a.step.ns > b.step.ns; });
        QStringList byKind;
        for (size_t i = 0; i < kinds.size() && i < 4; ++i) {
            byKind << QStringLiteral("%1 x%2 %3 ms")
                          .arg(describe(kinds[i].step))
                          .arg(kinds[i].count)
                          .arg(kinds[i].step.ns / 1e6, 0, 'f', 1);
        }
        return QStringLiteral("delivered %1 ms in %2 events; longest: %3; by kind: %4")
            .arg(interval.deliveredNs / 1e6, 0, 'f', 1)
            .arg(interval.deliveries)
            .arg(chain.isEmpty() ? QStringLiteral("-") : chain.join(QStringLiteral(" > ")))
            .arg(byKind.isEmpty() ? QStringLiteral("-") : byKind.join(QStringLiteral(", ")));
    }

private:
    struct Frame
    {
        Step step;
        Path longestChild;
    };

    // The name's bytes, kept as long as the watch; nullptr for no name.
    const char* keptName(const QString& name)
    {
        if (name.isEmpty())
            return nullptr;
        auto kept = names.find(name);
        if (kept == names.end())
            kept = names.emplace(name, name.toUtf8()).first;
        return kept->second.constData();
    }

    void account(const Path& path)
    {
        const Step& step = path.steps[0];
        current.deliveredNs += step.ns;
        ++current.deliveries;
        if (current.longest.length == 0 || step.ns > current.longest.steps[0].ns)
            current.longest = path;
        for (Kind& kind : current.kinds) {
            if (kind.step.receiver == step.receiver && kind.step.name == step.name && kind.step.owner == step.owner
                && kind.step.type == step.type) {
                kind.step.ns += step.ns;
                ++kind.count;
                return;
            }
        }
        current.kinds.push_back({step, 1});
    }

    QElapsedTimer clock;
    // Deliveries nest as deep as the widgets' events do; deeper ones are
    // delivered without being timed.
    std::array<Frame, 64> frames{};
    int depth = 0;
    Interval current;
    std::map<QString, QByteArray> names;
};

// The application object of the bench: QApplication, with every delivery
// on the GUI thread timed by the watch once it is set.
class WatchedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    GuiBlockWatch* watch = nullptr;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!watch || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        return watch->deliver(receiver, event, [&] { return QApplication::notify(receiver, event); });
    }
};

} // namespace Bench
