#include "app/startup.h"

#include "core/metatypes.h"
#include "ui/common/widgetsupport.h"
#include "media/medialibraries.h"

#include "app/logging.h"
#include "net/curlnetworkmanager.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <future>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Velmora {

namespace {

// The most descriptors the table is grown to ahead (64 KiB of table).
constexpr rlim_t ReservedDescriptors = 8192;

void RaiseOpenFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) {
        qCWarning(lcApp) << Q_FUNC_INFO << ", the open-file limit could not be read:" << std::strerror(errno);
        return;
    }
    if (files.rlim_cur >= files.rlim_max) {
        qCDebug(lcApp) << Q_FUNC_INFO << ", open-file limit" << qulonglong(files.rlim_cur);
        return;
    }
    const rlim_t previous = files.rlim_cur;
    files.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
        qCWarning(lcApp) << Q_FUNC_INFO << ", the open-file limit stays at" << qulonglong(previous) << ":" << std::strerror(errno);
        return;
    }
    qCDebug(lcApp) << Q_FUNC_INFO << ", open-file limit raised from" << qulonglong(previous) << "to" << qulonglong(files.rlim_cur);
}

// A descriptor placed at the top of the reserve grows the table to hold it,
// and the table keeps its size when the descriptor is closed.
void ReserveDescriptorTable()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    const rlim_t reserve = qMin(files.rlim_cur, ReservedDescriptors);
    if (reserve <= 64)
        return; // the table's first size
    const int any = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (any < 0)
        return;
    const int top = ::fcntl(any, F_DUPFD_CLOEXEC, int(reserve - 1));
    if (top >= 0)
        ::close(top);
    else
        qCDebug(lcApp) << Q_FUNC_INFO << ", the descriptor table grows as sockets open:" << std::strerror(errno);
    ::close(any);
}

// Every local time that Qt turns into an instant (mktime) makes the C library
// look at the zone file again, a file-system call each time, while TZ is not
// set. Recording searches turn tens of thousands of local times into
// instants per day picked, on the GUI thread. Naming the system's own zone
// file in TZ keeps the same zone and lets the library read it once. The
// price: a change of the system's zone shows after a restart.
void ReadTimeZoneOnce()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

// The program paints with QPainter only and makes no OpenGL context. On X11
// Qt still loads its GLX integration when the first window is made, and with
// it the OpenGL driver (Mesa and LLVM: tens of milliseconds of loading within
// the window's first show, and some 50 MiB). The integration is chosen when
// the first window is made, so this must come before that. A value the user
// set stays.
void LeaveOpenGlUnloaded()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

// The network layer's once-per-process set-up, on a thread of its own while
// the window is built: the device queries start right after the window's
// first paint, and the first of them paid for it on the GUI thread (15-35 ms
// in one block). The thread is waited for before the application object
// goes (a post routine), since the set-up uses Qt.
std::future<void> networkPrepared;

void PrepareNetworkAhead()
{
    if (networkPrepared.valid())
        return;
    try {
        networkPrepared = std::async(std::launch::async, [] { CurlNetworkManager::PrepareProcess(); });
    } catch (const std::system_error& e) {
        qCDebug(lcApp) << Q_FUNC_INFO << ", the network layer is set up with the first request:" << e.what();
        return;
    }
    qAddPostRoutine([] {
        if (networkPrepared.valid())
            networkPrepared.wait();
    });
}

} // namespace

void PrepareProcess()
{
    RaiseOpenFileLimit();
    ReserveDescriptorTable();
}

void ApplyApplicationIdentity(QApplication* application)
{
    application->setApplicationVersion(QStringLiteral("0.4.0"));
    application->setOrganizationName(QStringLiteral("YVN"));
    application->setOrganizationDomain(QStringLiteral("velmoracms.com"));
    application->setApplicationName(QStringLiteral("Velmora CMS"));
}

void PrepareApplication(QApplication* application)
{
    ApplyApplicationIdentity(application);
    PrepareNetworkAhead();
    ReadTimeZoneOnce();
    LeaveOpenGlUnloaded();
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    YVN::RegisterMetaTypes();
    YVN::SetupStylesheet(application);
}

void AfterMainWindowShown()
{
    // The show posted its follow-up events (polish and layout requests, every
    // shown widget's first update): delivered now, before the event loop reads
    // the window's first expose, the first paint shows the window laid out and
    // is not followed at once by a second paint of all of it. On X11 that
    // second paint waited for the X server to take in the first one.
    QCoreApplication::sendPostedEvents();
    constexpr int kPreloadDelayMs = 3000;
    QTimer::singleShot(kPreloadDelayMs, [] { YVN::PreloadMediaLibraries(); });
}

} // namespace Velmora
