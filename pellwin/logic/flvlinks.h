// The three links of a live stream that the client opens: the FLV stream,
// the signed MJPEG view and the RTMP address for talk-back. The client's
// links name the HTTPS ports where those are served; the factory links (the "Local" builders) the
// plain HTTP ones a production-line tool opens on the LAN.
#pragma once

#include <cstdint>
#include <string>

#include "common/global/flvctx.h"

namespace pellwin::logic {

// The port of the factory MJPEG link, whatever mjpeghttps_port holds.
inline constexpr int64_t kFactoryMjpegPort = 5080;

// Whether the live server serves HTTPS-FLV, as its start decided from the
// settings (no certificate or key: it does not). Off until set.
void SetHttpsFlvServing(bool serving);
bool HttpsFlvServing();

// "https://<live_domain>:<flvhttps_port>/live/<path>.flv" while HTTPS-FLV is
// served, else the HTTP-FLV link on flvhttp_port: a link must name a port
// that answers. The same for a live session's whole life.
std::string GetFlvLink(const std::string& path);
// A new link on every call: a random segment, the did, the time now and its
// signature. The scheme is the one the agent's listener on mjpeghttps_port
// speaks.
std::string GetMjpegLink(const std::string& did);
// The same with the time given (for the reply builder's callers and tests).
std::string GetMjpegLinkAt(const std::string& did, int64_t reqTime);
// "rtmp://<live_domain>:<rtmp_port>/live/<name>".
std::string GetRtmpLink(const std::string& name);
// A new stream name for the did's talk-back, "<did>_<uuid>".
std::string NewRtmpStreamName(const std::string& did);
// A new name, recorded in the stream's context as issued (only issued names
// pass publish admission).
std::string IssueRtmpStreamName(global::FlvCtx& ctx, const std::string& did);
// A new issued name as its link.
std::string IssueRtmpLink(global::FlvCtx& ctx, const std::string& did);

// "http://<live_domain>:<flvhttp_port>/live/<path>.flv".
std::string GetFlvLinkLocal(const std::string& path);
// "http://<live_domain>:5080/v3/useragent/mjpeg/...", signed as the client's.
std::string GetMjpegLinkLocal(const std::string& did);
std::string GetMjpegLinkLocalAt(const std::string& did, int64_t reqTime);
// The RTMP link is the client's one.
std::string GetRtmpLinkLocal(const std::string& name);

}  // namespace pellwin::logic
