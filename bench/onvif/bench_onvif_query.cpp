// OnvifQuery::setData plus the parse of its reply, over replies as cameras
// send them: a probe match, a capability list, and profile lists of 3 and 16
// profiles. Beside each, the baseline: one QXmlStreamReader pass over the
// same bytes (what reading the XML alone costs). Figures in replies/s, with
// the process's peak memory.
#include <benchmark/benchmark.h>

#include <QXmlStreamReader>

#include "onvif/onvifnamespaces.h"
#include "onvif/onvifquery.h"
#include "peak_memory.h"

namespace {

// The eight-argument form of arg() fills %1 to %8 in one pass, so a percent sign inside the header
// or body text is not substituted again. Both arguments are pasted in as raw XML: they must be
// well formed and may use only the element prefixes declared here (env, tt, tds, trt, wsa and d).
QByteArray envelope(const QString& header, const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<env:Envelope xmlns:env=\"%1\" "
                          "xmlns:tt=\"%2\" xmlns:tds=\"%3\" xmlns:trt=\"%4\" xmlns:wsa=\"%5\" xmlns:d=\"%6\">"
                          "<env:Header>%7</env:Header><env:Body>%8</env:Body></env:Envelope>\r\n")
        .arg(OnvifNs::kSoapEnvelope, OnvifNs::kSchema, OnvifNs::kDevice, OnvifNs::kMedia, OnvifNs::kAddressing2004,
             OnvifNs::kDiscovery, header, body)
        .toUtf8();
}

QByteArray probeMatch() {
    return envelope("<wsa:MessageID>uuid:5</wsa:MessageID><wsa:RelatesTo>uuid:1</wsa:RelatesTo>",
                    "<d:ProbeMatches><d:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:2</wsa:Address>"
                    "</wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types><d:Scopes>"
                    "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/IPC "
                    "onvif://www.onvif.org/location/country/china onvif://www.onvif.org/hardware/HW-100</d:Scopes>"
                    "<d:XAddrs>http://[fe80::1]/onvif/device_service http://10.0.0.7/onvif/device_service</d:XAddrs>"
                    "<d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches>");
}

QByteArray capabilities() {
    QString body = "<tds:GetCapabilitiesResponse><tds:Capabilities>";
    for (const char* s : {"Analytics", "Device", "Events", "Imaging", "Media", "PTZ"})
        body += QStringLiteral("<tt:%1><tt:XAddr>http://10.0.0.7/onvif/%1</tt:XAddr><tt:Extra>true</tt:Extra></tt:%1>")
                    .arg(QLatin1String(s));
    return envelope("", body + "</tds:Capabilities></tds:GetCapabilitiesResponse>");
}

// Profiles are numbered from 1, so a count of 3 gives the tokens Profile_1 to Profile_3 and VEC1
// to VEC3. The video source and PTZ tokens are the same in each profile. A count of 0 leaves an
// empty but well-formed response.
QByteArray profiles(int count) {
    QString body = "<trt:GetProfilesResponse>";
    for (int i = 0; i < count; ++i)
        body += QStringLiteral(
                    "<trt:Profiles token=\"Profile_%1\" fixed=\"true\"><tt:Name>profile%1</tt:Name>"
                    "<tt:VideoSourceConfiguration token=\"VSC\"><tt:Name>vs</tt:Name><tt:UseCount>2</tt:UseCount>"
                    "<tt:SourceToken>VS</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\"1920\" height=\"1080\"/>"
                    "</tt:VideoSourceConfiguration><tt:VideoEncoderConfiguration token=\"VEC%1\"><tt:Name>enc"
                    "</tt:Name><tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080"
                    "</tt:Height></tt:Resolution><tt:Quality>4</tt:Quality><tt:RateControl><tt:FrameRateLimit>25"
                    "</tt:FrameRateLimit><tt:BitrateLimit>4096</tt:BitrateLimit></tt:RateControl>"
                    "</tt:VideoEncoderConfiguration><tt:PTZConfiguration token=\"ptz\"><tt:Name>ptz</tt:Name>"
                    "<tt:PanTiltLimits><tt:Range><tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>"
                    "<tt:YRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:YRange></tt:Range></tt:PanTiltLimits>"
                    "<tt:ZoomLimits><tt:Range><tt:XRange><tt:Min>0</tt:Min><tt:Max>1</tt:Max></tt:XRange></tt:Range>"
                    "</tt:ZoomLimits></tt:PTZConfiguration></trt:Profiles>")
                    .arg(i + 1);
    return envelope("", body + "</trt:GetProfilesResponse>");
}

// Call it after the timing loop, when the iteration count is final. One iteration handles one
// reply, so items per second are replies per second.
void finish(benchmark::State& state, const QByteArray& bytes) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["reply_bytes"] = bytes.size();
    reportPeakMemory(state);
}

// Baseline: reading the same bytes once with a streaming reader, no tree.
void BM_Baseline_StreamScan(benchmark::State& state, QByteArray bytes) {
    for (auto _ : state) {
        // A reader that has reached its end stays there, so each iteration needs a new one.
        QXmlStreamReader r(bytes);
        int elements = 0;
        // atEnd() also turns true on a parse error, so malformed input ends the scan early instead
        // of looping forever.
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement) ++elements;
        benchmark::DoNotOptimize(elements);
    }
    finish(state, bytes);
}

void BM_ProbeMatch(benchmark::State& state) {
    const QByteArray bytes = probeMatch();
    for (auto _ : state) {
        // A new query per iteration keeps the cost of setData in the figure and carries no parsed
        // state over from the last reply.
        OnvifQuery q;
        if (!q.setData(bytes)) state.SkipWithError("not parsed");
        OnvifDeviceInfo info;
        q.parseProbeMatch(info, QStringLiteral("10.0.0.7"));
        // Using both results keeps the compiler from dropping the parsing as dead work.
        benchmark::DoNotOptimize(info.onvifAddr.size() + q.parseRelatesTo().size());
    }
    finish(state, bytes);
}

void BM_Capabilities(benchmark::State& state) {
    const QByteArray bytes = capabilities();
    for (auto _ : state) {
        OnvifQuery q;
        if (!q.setData(bytes)) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(q.parseCapabilities().media.size());
    }
    finish(state, bytes);
}

void BM_Profiles(benchmark::State& state) {
    // The reply is built before the loop, so only setData and parseProfiles are timed.
    const QByteArray bytes = profiles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        OnvifQuery q;
        if (!q.setData(bytes)) state.SkipWithError("not parsed");
        // The count check keeps a parser that loses profiles from showing up as a fast one.
        if (q.parseProfiles().size() != state.range(0)) state.SkipWithError("profiles lost");
    }
    finish(state, bytes);
}

}  // namespace

// Each scan is registered just before the parse of the same reply, which puts the two figures next
// to each other in the output.
BENCHMARK_CAPTURE(BM_Baseline_StreamScan, probe_match, probeMatch());
BENCHMARK(BM_ProbeMatch);
BENCHMARK_CAPTURE(BM_Baseline_StreamScan, capabilities, capabilities());
BENCHMARK(BM_Capabilities);
BENCHMARK_CAPTURE(BM_Baseline_StreamScan, profiles_3, profiles(3));
BENCHMARK_CAPTURE(BM_Baseline_StreamScan, profiles_16, profiles(16));
// These counts pair with the profiles_3 and profiles_16 scans above; change them together.
BENCHMARK(BM_Profiles)->Arg(3)->Arg(16);

BENCHMARK_MAIN();
