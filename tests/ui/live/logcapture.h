/*
 * Records log messages from every thread by installing a Qt message handler that appends each
 * message to two lists and then calls the handler it replaced. take() empties the first list, so
 * each call returns only the messages logged since the last one. all() returns the whole history
 * without clearing it. install() must run before any message is to be caught.
 */
#pragma once

// Collects every log line of the process (all threads) while still passing it
// on, so tests can look for a message or prove that a secret never appears.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    static void install()
    {
        // Installs only while no previous handler is stored, so a second call does not chain the
        // handler to itself.
        if (!previous())
            previous() = qInstallMessageHandler(handler);
    }

    static QStringList take()
    {
        QMutexLocker lock(&mutex());
        const QStringList result = lines();
        lines().clear();
        return result;
    }

    static QStringList all()
    {
        QMutexLocker lock(&mutex());
        return everything();
    }

    static bool contains(const QStringList& list, const QString& text)
    {
        for (const QString& line : list) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            // The inner scope releases the non-recursive mutex before forwarding, so a previous
            // handler that logs again cannot deadlock on it.
            QMutexLocker lock(&mutex());
            lines() << message;
            everything() << message;
        }
        if (previous())
            previous()(type, context, message);
    }

    // Function-local statics are created on first use, which lets this header-only class keep
    // shared state without a definition in a source file.
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handlerBefore = nullptr;
        return handlerBefore;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QStringList& everything()
    {
        static QStringList l;
        return l;
    }
};
