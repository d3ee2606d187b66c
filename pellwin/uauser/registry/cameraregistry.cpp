#include "uauser/registry/cameraregistry.h"

#include "protoc/base/glbs/controllers.h"
#include "base/ipc/camera_unit_headers.h"
#include "base/seelog/LogAppendUser.qerpc.h"
#include "ravlink/ipc/user/controllers.h"
#include "ravlink/ravlinknat/NatProbe.qerpc.h"
#include "ravlink/ravlinknat/NatTest1.qerpc.h"
#include "ravlink/ravlinknat/NatTest2.qerpc.h"
#include "ravlink/ravlinknat/ReportNat.qerpc.h"
#include "ravlink/ravlinkp2p/ConnHB.qerpc.h"
#include "ravlink/ravlinkp2p/P2PHole.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepOne.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepThree.qerpc.h"
#include "ravlink/ravlinkp2p/P2PStepTwo.qerpc.h"
#include "ravlink/ravlinkp2p/ReportConn.qerpc.h"
#include "ravlink/ravlinkp2p/SyncConn.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepOne.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepThree.qerpc.h"
#include "ravlink/ravlinkrelay/RelayStepTwo.qerpc.h"

namespace pellwin::uauser {
namespace {

// The remote log, NAT, P2P and relay records.
#define CONNECTION_RECORDS(X) \
    X(LogAppendUser)          \
    X(NatTest1)               \
    X(NatTest2)               \
    X(NatProbe)               \
    X(ReportNat)              \
    X(P2PStepOne)             \
    X(P2PStepTwo)             \
    X(P2PStepThree)           \
    X(P2PHole)                \
    X(SyncConn)               \
    X(ConnHB)                 \
    X(ReportConn)             \
    X(RelayStepOne)           \
    X(RelayStepTwo)           \
    X(RelayStepThree)

}  // namespace

void RegisterCameraServices(qerpc::Service& s) {
    glbs::RegisterDirectoryControllers(s);
#define CONNECTION_RECORD(Cmd)                                                                               \
    ::Cmd::RegisterService(s, std::make_shared<ipcuser::QuietController<::Cmd::Req, ::Cmd::Resp>>(            \
                                  #Cmd, ipcuser::DestructLine::None));
    CONNECTION_RECORDS(CONNECTION_RECORD)
#undef CONNECTION_RECORD
#define CAMERA_RECORD(Cmd) ::Cmd::RegisterService(s, ipcuser::NewCameraController<::Cmd::Req, ::Cmd::Resp>(#Cmd));
    PELLWIN_CAMERA_UNITS(CAMERA_RECORD)
#undef CAMERA_RECORD
}

qerpc::ServicePtr CameraService() {
    static const qerpc::ServicePtr svc = [] {
        auto s = std::make_shared<qerpc::Service>();
        RegisterCameraServices(*s);
        return s;
    }();
    return svc;
}

}  // namespace pellwin::uauser
