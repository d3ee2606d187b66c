#include "common/global/conf.h"
#include "logs/qelog.h"

namespace pellwin::global {

qorvlivesrv::ServerConfig LiveServerConfig() {
    const PrivateConfig& c = PrivateConf;
    qorvlivesrv::ServerConfig s = qorvlivesrv::StartupConfig(static_cast<int>(c.RtmpPort), static_cast<int>(c.FlvhttpPort),
                                                             static_cast<int>(c.FlvhttpsPort), c.LiveHost);
    s.RecordMaxBytes = c.RecordMaxBytes;
    s.RecordMaxSec = c.RecordMaxSec;
    s.HttpsCertFile = c.FlvhttpsCert;
    s.HttpsKeyFile = c.FlvhttpsKey;
    if (c.FlvhttpsCert.empty() || c.FlvhttpsKey.empty()) {
        s.HttpsFlvEnable = false;
        logs::DefaultLog()->Warnf("LiveServerConfig, no flvhttps_cert or flvhttps_key: HTTPS-FLV is not started.");
    }
    return s;
}

}  // namespace pellwin::global
