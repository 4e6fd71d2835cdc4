// libFuzzer harness: the two configuration files. The first byte picks the
// device table or the custom layouts file, the rest is the file. A file that
// loads is saved, and the saved file loads again with every stored value the
// same; saving that changes no byte. A save never fails on what a load gave.

#include "fuzzsupport.h"
#include "core/customlayoutsfile.h"
#include "core/devicetablefile.h"
#include "core/utilities.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// File names inside the local config folder; the first input byte chooses which one the input
// becomes.
const QString DeviceFile = QStringLiteral("device_configuration.xml");
const QString LayoutFile = QStringLiteral("custom_layouts.xml");
// Never deleted, so the temporary home and its files stay for every input of the run.
QTemporaryDir* home = nullptr;

QByteArray readAll(const QString& name)
{
    // A missing or unreadable file reads as an empty array, which then fails the byte comparison
    // of the second save.
    QFile file(YVN::GetLocalConfigPath() + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fields are compared one by one and in record order; a field left out of this list goes unchecked
// by the round trip.
bool sameDevices(const QVector<DeviceConfiguration>& a, const QVector<DeviceConfiguration>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const DeviceConfiguration& x = a.at(i);
        const DeviceConfiguration& y = b.at(i);
        if (x.description != y.description || x.token != y.token || x.managementport != y.managementport
            || x.ddns_url != y.ddns_url || x.ip != y.ip || x.username != y.username || x.password != y.password
            || x.device_ui_type != y.device_ui_type || x.macAddress != y.macAddress || x.deviceName != y.deviceName
            || x.protocol != y.protocol || x.serialnumber != y.serialnumber || x.model != y.model)
            return false;
    }
    return true;
}

bool sameLayouts(const QVector<YVN::CustomLayout>& a, const QVector<YVN::CustomLayout>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const YVN::CustomLayout& x = a.at(i);
        const YVN::CustomLayout& y = b.at(i);
        // Cells are compared by position, so a save that reorders cells counts as a change.
        if (x.description != y.description || x.layoutId != y.layoutId || x.cells.size() != y.cells.size())
            return false;
        for (int c = 0; c < x.cells.size(); ++c) {
            const YVN::LayoutCell& p = x.cells.at(c);
            const YVN::LayoutCell& q = y.cells.at(c);
            if (p.deviceId != q.deviceId || p.videoSourceId != q.videoSourceId
                || p.mediaProfileIndex != q.mediaProfileIndex || p.gridIndex != q.gridIndex)
                return false;
        }
    }
    return true;
}

// Load -> save -> load keeps everything; a second save writes the same bytes.
template <typename Record, typename Load, typename Save, typename Same>
void roundTrip(const QString& name, Load load, Save save, Same same)
{
    QVector<Record> first;
    // An input that does not load ends here without checks; only loadable files are saved and
    // reloaded.
    if (!load(name, first))
        return;
    FuzzSupport::require(save(name, first), "what a load gave is saved");
    // The bytes of the first save are kept so the second save can be required to write exactly the
    // same file.
    const QByteArray written = readAll(name);
    QVector<Record> second;
    FuzzSupport::require(load(name, second), "a saved file loads");
    FuzzSupport::require(same(first, second), "load, save, load keeps every value");
    FuzzSupport::require(save(name, second), "the reloaded records are saved");
    FuzzSupport::require(readAll(name) == written, "saving again writes the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    home = new QTemporaryDir();
    // HOME and XDG_CONFIG_HOME are redirected before the application names are set, so
    // GetLocalConfigPath resolves inside the temporary folder.
    qputenv("HOME", QFile::encodeName(home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->path() + "/config"));
    FuzzSupport::initialize(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("YVN"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora CMS fuzz"));
    // The folder must exist before each input, or the write in LLVMFuzzerTestOneInput could not
    // open its file.
    QDir().mkpath(YVN::GetLocalConfigPath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // An even first byte (say 0x02) picks the device table and an odd one (0x03) the layouts file.
    const bool devices = data[0] % 2 == 0;
    const QString name = devices ? DeviceFile : LayoutFile;
    QDir folder(YVN::GetLocalConfigPath());
    {
        QFile file(folder.filePath(name));
        // An input that cannot be written tests nothing, so the run stops at once.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        // The selector byte is skipped; the closing scope flushes and closes the file before it is
        // loaded.
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    if (devices) {
        roundTrip<DeviceConfiguration>(
            name, [](const QString& n, QVector<DeviceConfiguration>& d) { return DeviceConfigurationLoader::LoadConfiguration(n, d); },
            [](const QString& n, QVector<DeviceConfiguration>& d) { return DeviceConfigurationLoader::SaveConfiguration(n, d); },
            sameDevices);
    } else {
        roundTrip<YVN::CustomLayout>(
            name, [](const QString& n, QVector<YVN::CustomLayout>& l) { return YVN::LoadCustomLayouts(n, l); },
            [](const QString& n, QVector<YVN::CustomLayout>& l) { return YVN::SaveCustomLayouts(n, l); }, sameLayouts);
    }
    // Damaged copies and files of this input go with it.
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(entry);
    return 0;
}
