#ifndef IPCHELPER_H
#define IPCHELPER_H

// The client's process-wide device state: the device objects found by
// search, added by the user and added by address; the devices that left
// those tables but may still be connected; the device groups; a cache of the
// per-user database's device rows; and per device what the live view does
// with it and its last sampled status.
//
// Static operations and data only. Every table sits behind one
// non-recursive mutex that each operation takes for its own work; a
// composite operation (getAddedDevice, getAddedDeviceByIp, getAllDevices,
// removeAddedDevice) takes it once per step, so other threads may act in
// between. Device getters run outside the lock, except in getDeviceByIp.
// Rows and groups are written through to UserDBV2; the database never calls
// back here, so calling it under the lock cannot deadlock.

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <mutex>

#include "core_base/devicevaluetypes.h"
#include "db/configrecords.h"

class WyvNetDevice;

enum DevListIndex {
    DEV_LIST_SEARCHED = 0,  // LAN search answers and the cloud account's list
    DEV_LIST_ADDED = 1,     // added from the search results, and cloud devices
    DEV_LIST_MANUAL = 2,    // added by address without a search answer
};

// What the live view does with a device (DeviceRunState::flags).
enum DeviceRunFlag {
    DEV_FLAG_PREVIEW = 0x1,
    DEV_FLAG_RECORD = 0x2,
    DEV_FLAG_TALK = 0x4,
    DEV_FLAG_VOICE = 0x8,
};

struct DeviceRunState {
    int flags = 0;
    WyvChannelStatus connectStatus = Connecting;  // as last sampled; 1 online
    WyvChannelStatus channelStatus = Connecting;  // summary of the stream statuses
};

class IPCHelper
{
    Q_DECLARE_TR_FUNCTIONS(IPCHelper)

public:
    using DevicePtr = QSharedPointer<WyvNetDevice>;
    using DeviceHash = QHash<QString, DevicePtr>;

    IPCHelper() = delete;

    // ---- device tables ----
    // False (and "dev is null") for a null handle or an empty serial number;
    // false when the serial number is already in that table, whose first
    // handle stays.
    static bool insertDeviceToHash(DevListIndex index, const DevicePtr &dev);
    static void removeDevice(DevListIndex index, const QString &sn);
    // From the added, then the address-added table, then the cloud-offline table.
    static void removeAddedDevice(const QString &sn);
    static DevicePtr getDevice(DevListIndex index, const QString &sn);
    // DEV_LIST_ADDED first, then DEV_LIST_MANUAL.
    static DevicePtr getAddedDevice(const QString &sn);
    // The first device whose search record address is exactly `ip`.
    static DevicePtr getDeviceByIp(DevListIndex index, const QString &ip);
    static DevicePtr getAddedDeviceByIp(const QString &ip);
    static DeviceHash getDeviceHash(DevListIndex index);
    static QList<DevicePtr> getDevices(DevListIndex index);
    // The added devices followed by the address-added ones.
    static QList<DevicePtr> getAllDevices();

    // ---- devices that left the tables, until the command pool released them ----
    // By object identity: two objects with one serial number are two entries.
    static void addLostDevice(const DevicePtr &dev);
    static DevicePtr getLostDevice(const QString &sn);
    static void removeLostDevice(const DevicePtr &dev);

    // ---- groups (AppData's list, changed only here) ----
    static void addGroup(const QString &name, bool writeToDb);
    static void removeGroup(const QString &name);
    static void renameGroup(const QString &oldName, const QString &newName);
    static QList<GroupPara> getGroups();
    static QStringList getGroupNames();
    static bool isGroupExist(const QString &name);
    // "Default" and "默认组" become the translated "Default"; others stay.
    static void translateDefaultGroupName(QString &name);

    // ---- device rows: local login only ----
    static QList<DbDevice> getDbDevices();
    static void addDeviceToDb(const DevicePtr &dev);
    static void updateDeviceInfoInDb(const DevicePtr &dev);
    static void removeDeviceFromDb(const QString &sn);
    static void setDevicePreviewInDb(const QString &sn, bool inPreview, int windowId);
    static void setDeviceRecordScheduleInDb(const QString &sn, bool on);
    // In memory only: InRecord is never stored.
    static void setDeviceRecordInDb(const QString &sn, bool on);
    static bool isDeviceRecordInDb(const QString &sn);

    // ---- run state; an unknown serial number reads 0 ----
    static int getDeviceFlags(const QString &sn);
    static bool setDeviceFlags(const QString &sn, int bits);
    static bool clearDeviceFlags(const QString &sn, int bits);
    static WyvChannelStatus getDeviceConnectStatus(const QString &sn);
    static bool setDeviceConnectStatus(const QString &sn, WyvChannelStatus status);
    static WyvChannelStatus getDeviceChannelStatus(const QString &sn);
    static bool setDeviceChannelStatus(const QString &sn, WyvChannelStatus status);
    // An unknown serial number reads false and gets a false entry.
    static bool isCloudDeviceOffline(const QString &sn);
    static void setCloudDeviceOffline(const QString &sn, bool offline);

    // ---- summaries and texts (no lock) ----
    // 15 for a null handle; 1 for a device not on the Tolvan transport; else
    // the first failing stream status of the last channel that has one.
    static WyvChannelStatus getDevChannelsConnectStatus(const DevicePtr &dev);
    static QString getChannelStatusText(int status);
    // A new random UUID as 32 upper-case hex digits.
    static QString createUuid();

private:
    // The row a device makes; the factory-test account becomes the default one.
    static DbDevice buildRow(const DevicePtr &dev);
    static bool isLocalLogin();
    static DeviceHash &table(DevListIndex index);

    static inline std::mutex mutex;
    static inline DeviceHash tables[3];
    static inline QSet<DevicePtr> lostDevices;
    static inline QHash<QString, DbDevice> rows;
    static inline QHash<QString, DeviceRunState> runStates;
    static inline QHash<QString, bool> cloudOffline;
};

#endif  // IPCHELPER_H
