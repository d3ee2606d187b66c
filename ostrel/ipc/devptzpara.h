#ifndef DEVPTZPARA_H
#define DEVPTZPARA_H

// A PTZ command as the device tree sends it to the setup worker, inside the
// second value of CMD_PTZ_CONTROL. Registered as the meta type "DevPtzPara"
// so it crosses the queued hub connection.

#include <QMetaType>

struct DevPtzPara {
    int cmd = 0;    // a WyvPtzCommand value; 0 stops a move
    int speed = 0;  // the tree always sends 128
    int param = 0;  // preset number for the preset commands, else 0
};

Q_DECLARE_METATYPE(DevPtzPara)

#endif  // DEVPTZPARA_H
