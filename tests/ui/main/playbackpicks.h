#pragma once

// What the window's road tests read and do on the window as a user would:
// the device's sources that hold both stream profiles, and the day picked
// in the Playback page's calendar.

#include "ui/main/mainwindow.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackwhenpage.h"

#include <QCalendarWidget>
#include <QDate>
#include <QPushButton>
#include <QString>

// The device's sources that hold both stream profiles; -1 without the device.
inline int sourcesWithProfiles(MainWindow& window, const QString& token)
{
    DeviceConfiguration* device = window.getDeviceConfiguration(token);
    if (!device)
        return -1;
    int count = 0;
    for (const YVN::LiveStreamingSource& source : device->liveSources)
        count += source.profiles.size() >= 2 ? 1 : 0;
    return count;
}

// The Playback page's recording list.
inline PlaybackEventContainerWidget* listOf(MainWindow& window)
{
    return window.playbackWhenPage()->getEventContainer();
}

// Picks the day in the calendar as a user does.
inline void pickDay(MainWindow& window, const QDate& day)
{
    PlaybackEventContainerWidget* list = listOf(window);
    list->GetDateButton()->click();
    if (list->GetCalendar()->selectedDate() == day)
        emit list->GetCalendar()->clicked(day);
    else
        list->GetCalendar()->setSelectedDate(day);
}
