#ifndef SETUPCOMMAND_H
#define SETUPCOMMAND_H

// The set-up commands of the setup worker, the key of its handler table.
// They travel in IPCEvent::sig_sendCommand2 across threads, so the type is a
// registered meta type ("SetupCommand", see IPCEvent::Instance).

#include <QMetaType>

enum SetupCommand {
    CMD_PTZ_CONTROL = 0,
    CMD_SYNC_TIME = 1,
    CMD_REBOOT = 2,
    CMD_SIMPLE_RECOVERY = 3,
    CMD_FULL_RECOVERY = 4,
    CMD_RESET_CONN_PARAM = 5,
    CMD_SET_NET = 6,
    CMD_CHECK_LOCAL_UPGRADE_FILE = 7,
    CMD_LOCAL_UPGRADE_FILE = 8,
    CMD_QUERY_LATEST_FIRMWARE = 9,
    CMD_ONLINE_UPGRADE = 10,
    CMD_CLEAR_FIRMWARE_CACHE = 11,
    CMD_SCAN_FREE_IP = 12,
    CMD_NETWORK_ADAPTION = 13,
    CMD_ONE_CLICK_SETUP_IP = 14,
};

Q_DECLARE_METATYPE(SetupCommand)

#endif  // SETUPCOMMAND_H
