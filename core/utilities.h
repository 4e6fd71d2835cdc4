#pragma once

#include <QImage>
#include <QString>

namespace YVN {

// Writable folders of this application (no separator at the end, not created).
QString GetLocalConfigPath();
QString GetLocalDataPath();

// Creates every missing folder of a path. The last part is taken for a file
// name when it contains a dot and is then not created; otherwise the whole
// path is a folder. "/" separates when the path holds one, "\" otherwise.
void CreatePathWithSubfolders(QString path);

// Writes the text and one line end, appending or replacing; false when the
// file could not be opened or written.
bool WriteToFile(QString path, QString text, bool append);
// Saves an image in the format of the file suffix; the real result of the save.
bool WriteToFile(QString path, QImage image);
// Reads an image in QDataStream form; false only when the file cannot be opened.
bool ReadFromFile(QString path, QImage& image);

// Waits while the calling thread's events keep being processed.
void async_delay(int ms);
// The one waiting loop: waits ms milliseconds of elapsed time (a monotonic
// clock, so midnight or a clock change does not cut it short) while the
// calling thread's events are processed, re-entrantly: any slot, timer or
// reply of the thread can run inside. Each pass processes what is pending,
// for at most maxPassMs milliseconds when that is above 0. A wait of 0 or
// fewer milliseconds returns at once without processing any event. Keeps one
// processor busy for its length.
void WaitProcessingEvents(int ms, int maxPassMs = 0);

// "GMT+08:00" -> 28800; texts without "GMT" give 0; "GMT+8" gives whole hours.
int SecondsFromTimezoneString(QString zone);

// Appends a time-stamped line to "log.txt" in the configuration folder.
void Log(QString message);

class YVNUtility
{
public:
    YVNUtility() = default;
    // The largest pixel size (8..200) whose cap height fits the given height; 0 when none.
    static int GetFontSizeFromHeight(QString family, int height);
};

} // namespace YVN

// Free writers outside the namespace.
bool WriteToFile(QString path, QString text, bool append);
void WriteToFile(QString text);
