// A stored cloud login handed back to the cloud layer.

#include "appdata.h"
#include "appinit.h"
#include "core_cloud/qorv/qorvnetsdk.h"

void AppInit::restorePlatformLogin()
{
    const PlatformUser user = AppData::platformUser();
    QorvNetSDK *cloud = QorvNetSDK::Instance();
    cloud->setLoginReq(user.LoginReq);
    cloud->setLoginRsp(user.LoginRsp);
    cloud->setHttpUrl(user.Region.ApiGwUrl);
    cloud->setIotGwUrl(user.Region.IotGwUrl);
    cloud->setGlbsUrl(user.Region.GlbsUrl);
}
