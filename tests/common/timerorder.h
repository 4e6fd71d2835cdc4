#pragma once

// For a test that must show that something does NOT happen after a timer of
// the code under test (a restart that a pause cancels, a second request that
// never follows): instead of sleeping "long enough", it runs the event loop
// until a timer of its own, started now and due after that timer, has fired.
// Qt fires the timers of a thread in the order they fall due, however late
// the thread gets to them, so once the probe has fired, every timer of this
// thread that was due no later has fired too and its slot has run, and every
// event posted before has been handled. Header-only.
//
//   page->slot_seek_to_time(36000); // the page restarts its cells 200 ms later...
//   clickPause();                    // ...unless a pause cancels that
//   QVERIFY(PassTimersDueWithin(200));
//   QCOMPARE(player->playedUrls.size(), 1);

#include <QTimer>
#include <QtTest>

// False when the probe did not fire within limitMs (the event loop is stuck).
inline bool PassTimersDueWithin(int ms, int limitMs = 60000)
{
    QTimer probe;
    probe.setSingleShot(true);
    probe.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&probe, &QTimer::timeout, [&fired] { fired = true; });
    // A coarse timer (Qt's default) may fall due up to 5 % of its interval late.
    probe.start(ms + ms / 10 + 1);
    return QTest::qWaitFor([&fired] { return fired; }, limitMs);
}
