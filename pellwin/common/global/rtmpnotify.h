// What the live server asks about RTMP publishers: whether a name may be
// published at all. Talk-back names are "<did>_<id>" as handed out in a
// live stream's links.
#pragma once

#include <string>

#include "liveengine/hub/hooks.h"
#include "liveengine/hub/hub.h"

namespace pellwin::global {

// "<did>_<id>" in exactly two non-empty parts; false for anything else.
bool SplitRtmpStreamName(const std::string& name, std::string& did, std::string& id);

// True only for a name issued in the links of its did's live stream, while
// that stream lives.
bool AdmitRtmpPublish(const std::string& streamName, const std::string& remoteAddr);

// AdmitRtmpPublish for WithPublishAdmission.
liveengine::hub::Admission RtmpPublishAdmission();

// The live server's RTMP listen address (":port") the publisher tasks pull
// back from; unset: ":" and rtmp_port.
void SetTalkbackPullAddr(std::string rtmpAddr);

// The publish notices: an issued talk-back name starts a task that pulls the
// stream back and forwards its audio to the owner's camera; its stop ends
// the pull and so the task.
void LiveOnPubStart(const liveengine::hub::SessionEventInfo& info);
void LiveOnPubStop(const liveengine::hub::SessionEventInfo& info);

// Publisher tasks still running, for an orderly shutdown and tests.
int RunningTalkbackTasks();

}  // namespace pellwin::global
