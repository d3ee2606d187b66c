#ifndef DAEMONCOMMAND_H
#define DAEMONCOMMAND_H

// The device commands of the command pool, the key of its handler table.
// The values travel in IPCEvent::sig_sendCommand across threads, so the
// type is a registered meta type ("DaemonCommand", see IPCEvent::Instance).

#include <QMetaType>

enum DaemonCommand {
    CMD_DELETE_LOST_IPC = 0,
    CMD_REMOVE_DEVICE = 1,
    CMD_LAN_SET_FACTORY_TEST = 2,
    CMD_CONNECT = 3,
    CMD_RECONNECT = 4,
    CMD_DISCONNECT = 5,
    CMD_REQUEST_RECONNECT = 6,
    CMD_OPEN_STREAM = 7,
    CMD_CLOSE_STREAM = 8,
    CMD_REOPEN_STREAM = 9,
    CMD_REQUEST_I_FRAME = 10,
    CMD_SET_VIDEO_QOS = 11,
    CMD_SYNC_SYSTEM_TIME = 12,
    CMD_VOD_QUERY_MONTH = 13,
    CMD_VOD_QUERY_DAY = 14,
};

Q_DECLARE_METATYPE(DaemonCommand)

#endif  // DAEMONCOMMAND_H
