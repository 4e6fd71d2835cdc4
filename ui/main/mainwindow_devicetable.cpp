// MainWindow: the device table (records, rows, the file), the add, edit and
// remove dialogs, the look-ups the cells and lists make, and the product
// catalogue.

#include "ui/main/mainwindow.h"

#include "core/devicetablefile.h"
#include "core/logging.h"
#include "core/networkutilities.h"
#include "ui/main/adddevicedialog.h"
#include "ui/main/deviceconfigurationpage.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/discovereddevicecontainerwidget.h"
#include "ui/main/productcatalogue.h"

#include <QFile>
#include <QMessageBox>
#include <QSet>
#include <QTime>
#include <QTimer>
#include <QUuid>

#include <chrono>

DeviceConfiguration* MainWindow::getDeviceConfiguration(QString token)
{
    const int position = deviceIndex.value(token, -1);
    return position >= 0 ? &deviceConfigurations[position] : nullptr;
}

bool MainWindow::hasDeviceWithIp(QString ip)
{
    return deviceContainer ? deviceContainer->hasDeviceIp(ip) : false;
}

void MainWindow::LoadDevices()
{
    // The tables the constructor's helper thread read, else the files now.
    QVector<DeviceConfiguration> stored;
    bool loaded = false;
    if (pendingTables.valid()) {
        StoredTables tables = pendingTables.get();
        productsTable += tables.products;
        loaded = tables.devicesLoaded;
        stored = std::move(tables.devices);
    } else {
        BuildProductsTable();
        loaded = DeviceConfigurationLoader::LoadConfiguration(deviceConfigurationFileName, stored);
    }
    if (!loaded)
        return;

    // Every stored device gets its record and row first; the table is then
    // written once, and the queries start.
    QStringList toQuery;
    if (deviceConfigurations.isEmpty()) {
        // The records as read become the table: moved, not copied and then
        // released, which with a thousand devices was a good part of the
        // window's construction. Each keeps the identity its device reported
        // last (name, model, serial number, MAC address) until the device
        // answers again. A record without a token gets a new one; a token met
        // again edits the record it names, as an edit would.
        deviceConfigurations.swap(stored);
        int kept = 0;
        for (int i = 0; i < deviceConfigurations.size(); ++i) {
            DeviceConfiguration& device = deviceConfigurations[i];
            qCDebug(lcUi) << "(" << QTime::currentTime().toString() << ") "
                          << "MainWindow::add_device_configuration() slot signalled";
            if (device.token.isEmpty())
                device.token = QUuid::createUuid().toString();
            if (DeviceConfiguration* first = getDeviceConfiguration(device.token)) {
                bool changed = false;
                first->Edit(device.ddns_url, device.ip, device.managementport, device.description,
                            device.device_ui_type, device.username, device.password, device.protocol, changed);
                first->macAddress = device.macAddress;
                first->deviceName = device.deviceName;
                first->serialnumber = device.serialnumber;
                first->model = device.model;
                deviceContainer->SetDeviceAddress(first->token, first->ip, first->managementport);
                deviceContainer->SetDeviceName(first->token, first->description);
                continue;
            }
            if (kept != i)
                deviceConfigurations[kept] = std::move(device);
            const DeviceConfiguration& added = deviceConfigurations.at(kept);
            deviceIndex.insert(added.token, kept);
            deviceContainer->AddDevice(added.token, added.ip, added.managementport);
            deviceContainer->SetDeviceName(added.token, added.description);
            toQuery << added.token;
            ++kept;
        }
        deviceConfigurations.resize(kept);
    } else {
        QSet<QString> queued;
        for (const DeviceConfiguration& device : qAsConst(stored)) {
            QString token = device.token;
            const bool query = StoreDeviceConfiguration(token, device.ddns_url, device.ip, device.managementport,
                                                        device.description, device.device_ui_type,
                                                        device.username, device.password, device.protocol);
            // The identity the device reported last stays until it answers
            // again: a device that is offline at this start keeps its name,
            // model, serial number and MAC address in the table and the file.
            if (DeviceConfiguration* record = getDeviceConfiguration(token)) {
                record->macAddress = device.macAddress;
                record->deviceName = device.deviceName;
                record->serialnumber = device.serialnumber;
                record->model = device.model;
            }
            if (query && !queued.contains(token)) {
                queued.insert(token);
                toQuery << token;
            }
        }
    }
    // A table that cannot be written is reported; the devices are queried
    // all the same, since nothing of theirs is lost by that.
    if (!DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations))
        interaction.showInformation(this, "Error saving device configuration", "Cannot save configuration.");
    // The query objects are made and the requests sent from the event loop,
    // in slices: the window is on screen first, whatever the table's size.
    for (const QString& token : qAsConst(toQuery))
        pendingRuns.append({token, [this, token] { QueryStoredDevice(token); }});
    if (!toQuery.isEmpty())
        SchedulePendingWork();
}

void MainWindow::QueryStoredDevice(const QString& token)
{
    const DeviceConfiguration* device = getDeviceConfiguration(token);
    if (!device)
        return;
    qCDebug(lcUi) << "Get/Refresh device info required.";
    ConnectAndGetDeviceInfo(token, device->username, device->password, device->ddns_url, device->managementport,
                            device->protocol);
}

void MainWindow::AddDeviceConfiguration(QString token, QString ddnsUrl, QString ip, int port, QString description,
                                        QString deviceUiType, QString username, QString password, QString protocol)
{
    const bool changed =
        StoreDeviceConfiguration(token, ddnsUrl, ip, port, description, deviceUiType, username, password, protocol);

    // A failed write is reported; the record is in the table all the same,
    // so its device is queried as it would be after a good write.
    if (!DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations))
        interaction.showInformation(this, "Error saving device configuration", "Cannot save configuration.");
    if (changed) {
        qCDebug(lcUi) << "Get/Refresh device info required.";
        ConnectAndGetDeviceInfo(token, username, password, ddnsUrl, port, protocol);
    }
}

bool MainWindow::StoreDeviceConfiguration(QString& token, QString ddnsUrl, QString ip, int port, QString description,
                                          QString deviceUiType, QString username, QString password, QString protocol)
{
    qCDebug(lcUi) << "(" << QTime::currentTime().toString() << ") "
                  << "MainWindow::add_device_configuration() slot signalled";

    bool changed = false;
    if (DeviceConfiguration* device = getDeviceConfiguration(token)) {
        device->Edit(ddnsUrl, ip, port, description, deviceUiType, username, password, protocol, changed);
        // The row shows the new name and answers for the new address.
        deviceContainer->SetDeviceAddress(token, device->ip, device->managementport);
        deviceContainer->SetDeviceName(token, device->description);
        // Reached another way (address, port, login or protocol), it may be
        // another device: it is asked from scratch.
        if (changed)
            ForgetDeviceAnswers(token);
        return changed;
    }

    DeviceConfiguration added;
    added.token = token.isEmpty() ? QUuid::createUuid().toString() : token;
    added.ddns_url = ddnsUrl;
    added.ip = ip;
    added.managementport = port;
    added.description = description;
    added.device_ui_type = deviceUiType;
    added.username = username;
    added.password = password;
    added.protocol = protocol;
    token = added.token;
    deviceIndex.insert(token, deviceConfigurations.size());
    deviceConfigurations.append(added);
    deviceContainer->AddDevice(token, ip, port);
    deviceContainer->SetDeviceName(token, description);
    return true;
}

void MainWindow::ForgetDeviceAnswers(const QString& token)
{
    DeviceConfiguration* device = getDeviceConfiguration(token);
    if (!device)
        return;
    // Requests on their way and queued go with their query objects, so that
    // no answer from the old address lands in the record later.
    RemoveDeviceFromNetworkThreads(token);
    device->liveSources.clear();
    device->macAddress.clear();
    device->deviceName.clear();
    device->serialnumber.clear();
    device->model.clear();
    device->version.clear();
    device->manufacturer.clear();
    deviceContainer->RemoveVideoSources(token);
    deviceContainer->SetDeviceType(token, QString());
    deviceContainer->SetDeviceImage(token, ":images/sized", QString());
    // Cells hold the old sources' addresses and login: they stop.
    emit signal_deviceSourcesDropped(token);
}

void MainWindow::SaveDeviceTableSoon()
{
    if (!deferredSave) {
        deferredSave = new QTimer(this);
        // Named, so that a profile of the GUI thread tells the timers apart.
        deferredSave->setObjectName(QStringLiteral("deviceTableSave"));
        deferredSave->setSingleShot(true);
        connect(deferredSave, &QTimer::timeout, this, &MainWindow::SaveDeviceTableNow);
    }
    if (!deferredSaveSince.isValid())
        deferredSaveSince.start();
    // Each change moves the write on by the quiet time, but never beyond the
    // longest delay after the first change that waits for it.
    const qint64 left = qMax<qint64>(0, deviceTableSaveDelayMs - deferredSaveSince.elapsed());
    deferredSave->start(int(qMin<qint64>(deviceTableQuietMs, left)));
}

void MainWindow::SaveDeviceTableNow()
{
    if (deferredSave)
        deferredSave->stop();
    deferredSaveSince.invalidate();
    // One write on its way at a time: this one waits for the next quiet time
    // and takes every change made until then.
    if (tableWrite.valid() && tableWrite.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        SaveDeviceTableSoon();
        return;
    }
    // A thousand records take tens of milliseconds to write, and the file is
    // synced to the disk: off the GUI thread, from a copy of the table. Writes
    // made meanwhile (an added or removed device) follow it in order.
    const char* where = Q_FUNC_INFO;
    tableWrite = DeviceConfigurationLoader::SaveConfigurationInBackground(
        deviceConfigurationFileName, deviceConfigurations, [where](bool written) {
            if (!written)
                qCCritical(lcUi) << where << ", ERROR: Failed to save configuration!";
        });
}

void MainWindow::FinishDeviceTableWrites()
{
    const bool waiting = deferredSave && deferredSave->isActive();
    if (deferredSave)
        deferredSave->stop();
    deferredSaveSince.invalidate();
    // Written here, after the write on its way (the file's writes keep
    // their order), so that the file holds the table as it is now.
    if (waiting && !DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations))
        qCCritical(lcUi) << Q_FUNC_INFO << ", ERROR: Failed to save configuration!";
    if (tableWrite.valid())
        tableWrite.wait();
}

void MainWindow::slot_setDeviceProtocol(QString deviceTokenArg, QString protocolArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: Failed device lookup!";
        return;
    }
    device->protocol = protocolArg;
    // Devices tend to answer together: their protocols reach the file in a
    // few writes, not one per answer.
    SaveDeviceTableSoon();
}

QString MainWindow::RequestHost(const DeviceConfiguration& device)
{
    QString host = AddDeviceDialog::StripAddressPrefix(device.ddns_url);
    // An address stored with a port or a path (before the dialog cleaned
    // them) would give "http://host:8080:80/..."; its host alone is used.
    int ignoredPort = -1;
    if (!YVN::SplitHostAndPort(host, host, ignoredPort))
        host.clear();
    return host.isEmpty() ? device.ip : host;
}

void MainWindow::slot_button_clicked_addnew_device()
{
    AddDeviceDialog dialog(this);
    dialog.setUserInteraction(interaction);
    if (interaction.run(&dialog) != QDialog::Accepted)
        return;
    AddDeviceConfiguration("", dialog.ddns_url, dialog.ip, dialog.port, dialog.description, dialog.device_ui_type,
                           dialog.username, dialog.password, dialog.protocol);
}

void MainWindow::slot_button_clicked_adddiscovered_device(DiscoverdDevice deviceArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", ip=" << deviceArg.ip << ", port=" << deviceArg.port;

    AddDeviceDialog dialog(this);
    dialog.setUserInteraction(interaction);
    dialog.SetConfigurationContent("", deviceArg.ip, deviceArg.port, "", "", "", "");
    if (interaction.run(&dialog) != QDialog::Accepted)
        return;
    AddDeviceConfiguration("", dialog.ddns_url, dialog.ip, dialog.port, dialog.description, dialog.device_ui_type,
                           dialog.username, dialog.password, dialog.protocol);
    deviceConfigurationPage->getDiscoveredDeviceContainerWidget()->slot_removeDiscoveredDevice(deviceArg.ip);
}

void MainWindow::slot_button_clicked_edit_device(QString deviceTokenArg)
{
    AddDeviceDialog dialog(this);
    dialog.setUserInteraction(interaction);
    connect(&dialog, &AddDeviceDialog::signal_button_clicked_remove_device, this,
            &MainWindow::slot_button_clicked_remove_device);

    const DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device)
        return;
    dialog.SetConfigurationContent(device->ddns_url, device->ip, device->managementport, device->description,
                                   device->username, device->password, device->token);
    if (interaction.run(&dialog) != QDialog::Accepted)
        return;

    // The table may have changed while the dialog was open.
    device = getDeviceConfiguration(deviceTokenArg);
    if (!device)
        return;
    // The dialog has no input for the device type and the protocol: the type
    // stays. The protocol found stays as long as the device is reached the
    // same way; a new address, port or login may lead to another device, or
    // to the same one speaking another protocol, so it is found again.
    const bool sameWay = dialog.ip.compare(device->ip, Qt::CaseInsensitive) == 0
                         && dialog.ddns_url.compare(device->ddns_url, Qt::CaseInsensitive) == 0
                         && dialog.port == device->managementport && dialog.username == device->username
                         && dialog.password == device->password;
    const QString protocol = sameWay ? device->protocol : QString("");
    AddDeviceConfiguration(deviceTokenArg, dialog.ddns_url, dialog.ip, dialog.port, dialog.description,
                           device->device_ui_type, dialog.username, dialog.password, protocol);
}

void MainWindow::slot_button_clicked_remove_device(QString deviceTokenArg)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        interaction.showInformation(this, "Error", "Could not remove device.");
        return;
    }

    // A very long name is shortened for the question; the record is whole.
    constexpr int maxShownName = 200;
    QString name = device->description;
    if (name.size() > maxShownName)
        name = name.left(maxShownName) + QChar(0x2026);
    const QMessageBox::StandardButton answer = interaction.askQuestion(
        this, "Warning", "Are you sure you want to remove '" + name + "' from your systems configuration?");
    if (answer != QMessageBox::Yes) {
        qCDebug(lcUi) << "device removal cancelled.";
        return;
    }

    emit signal_deviceRemoved(deviceTokenArg);
    RemoveDeviceFromNetworkThreads(deviceTokenArg);
    // The record may have gone while the question was open.
    const int position = deviceIndex.value(deviceTokenArg, -1);
    if (position >= 0) {
        deviceIndex.remove(deviceTokenArg);
        deviceConfigurations.remove(position);
        for (int i = position; i < deviceConfigurations.size(); ++i)
            deviceIndex[deviceConfigurations.at(i).token] = i;
    }
    if (!DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations))
        interaction.showInformation(this, "Error removing camera configuration", "Cannot save camera configuration.");
}

void MainWindow::slot_get_video_source(QString deviceTokenArg, QString videoSourceTokenArg,
                                       YVN::LiveStreamingSource& sourceInfoArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device)
        return;
    if (const YVN::LiveStreamingSource* source = device->GetLiveStreamingSource(videoSourceTokenArg))
        sourceInfoArg = *source;
}

void MainWindow::slot_get_login(QString deviceTokenArg, QString& usernameArg, QString& passwordArg, QString& ipArg,
                                int& portArg, QString& protocolArg)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device)
        return;
    usernameArg = device->username;
    passwordArg = device->password;
    ipArg = device->ip;
    portArg = device->managementport;
    protocolArg = device->protocol;
}

void MainWindow::BuildProductsTable()
{
    ReadProductCatalogue(productsTable);
}

void MainWindow::ReadProductCatalogue(QVector<YVNProduct*>& products)
{
    QFile file(":/dkoxmlfeed");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCCritical(lcUi) << "Failed to open file!";
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    ProductCatalogue::Parse(content, products);
}

bool MainWindow::slot_getProductInfoFromModel(QString modelArg, YVNProduct& productInfoArg)
{
    // Every device and every source asks for its model, and the catalogue is
    // searched by parts of texts: the answer for a model is kept while the
    // catalogue stays as it is (it only grows), for as many models as a
    // large site has: devices may name any model they like.
    if (productIndexesOf != productsTable.size() || productIndexes.size() >= 4096) {
        productIndexes.clear();
        productIndexesOf = productsTable.size();
    }
    auto known = productIndexes.constFind(modelArg);
    if (known == productIndexes.constEnd())
        known = productIndexes.insert(modelArg, ProductCatalogue::IndexOf(productsTable, modelArg));
    if (*known < 0)
        return false;
    productInfoArg = *productsTable.at(*known);
    return true;
}
