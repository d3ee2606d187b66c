#include "logic/lconnchanstate.h"

#include "ChanState.qerpc.h"
#include "logic/cameracall.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnChanState) { return PELLWIN_CAMERA_ROW(ConnChanState, ChanState, ctx, req, NoChecks); }

}  // namespace pellwin::logic
