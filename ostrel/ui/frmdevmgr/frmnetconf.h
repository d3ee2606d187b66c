#ifndef FRMNETCONF_H
#define FRMNETCONF_H

// The network settings overlay of the device manager page: a fixed IPv4
// address, mask, gateway and DNS server for one camera of the search
// results, checked and sent to the setup worker as one command.

#include <QWidget>

#include "overlayform.h"

class IPAddress;

class FrmNetConf : public QWidget
{
    Q_OBJECT

public:
    explicit FrmNetConf(QWidget *parent = nullptr);

    // Fills the fields from the search record of sn. A serial that is not
    // among the search results empties the overlay, so its OK cannot reach
    // the camera configured before.
    void setParam(const QString &sn);

private slots:
    void initForm();
    void initSignalSlots();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void slot_textChanged(QString text);

private:
    void buildForm();
    void forget();

    OverlayForm form;
    IPAddress *widgetIPAddr = nullptr;
    IPAddress *widgetMask = nullptr;
    IPAddress *widgetGateway = nullptr;
    IPAddress *widgetDNS = nullptr;
    QString serialNumber;
};

#endif  // FRMNETCONF_H
