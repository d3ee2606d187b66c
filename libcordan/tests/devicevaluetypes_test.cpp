// ctest-labels: tsan
// Every enumerator keeps the number other libraries compare it with.
#include <gtest/gtest.h>

#include <type_traits>

#include "core_base/devicevaluetypes.h"

namespace {

// Pins the numeric value of each listed enumerator and the byte width of the enumerations. Each
// test builds a table of Row entries with the ROW macro and hands it to expectTable(), which
// compares actual with expected numbers and names the enumerator on a mismatch. Renumbering or
// inserting an enumerator in the header therefore fails here with its name.
struct Row {
    const char* name;
    long long value;
    long long expected;
};

// Uses EXPECT and not ASSERT, so one run reports all the mismatches in a table.
void expectTable(const std::vector<Row>& rows) {
    for (const Row& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

// #e turns the enumerator into its own name for the message, and the cast to long long lets
// enumerators of different types share one table.
#define ROW(e, n) Row{#e, static_cast<long long>(e), n}

// The numbers are not consecutive: NotSupported is 5 and ReadTimeout is 8, so the values cannot be
// derived from the position in the list.
TEST(DeviceValueTypes, RetErrorNumbers) {
    expectTable({ROW(Success, 0), ROW(Failed, 1), ROW(InvalidParam, 2), ROW(NotConnected, 3),
                 ROW(StatusInvalid, 4), ROW(NotSupported, 5), ROW(ReadTimeout, 8), ROW(BuildFailed, 9),
                 ROW(ParseFailed, 10), ROW(DeviceError, 11), ROW(AlreadyInited, 12), ROW(NotInited, 13),
                 ROW(AlreadyDone, 14), ROW(VersionUnsupported, 15), ROW(DeviceBusy, 16), ROW(ConnLimitReached, 17)});
}

TEST(DeviceValueTypes, ChannelStatusNumbers) {
    expectTable({ROW(Connecting, 0), ROW(ConnectSucceed, 1), ROW(NoChannelService, 2), ROW(ExceedConnLimit, 3),
                 ROW(LibraryStatus4, 4), ROW(AuthFail, 5), ROW(ConnectTimeout, 6), ROW(ClientDisconnect, 7),
                 ROW(MasterDisconnect, 8), ROW(AbnormalDisconnect, 9), ROW(NoMemory, 10),
                 ROW(DeviceUpgrading, 11), ROW(LibraryStatus12, 12), ROW(LibraryStatus13, 13),
                 ROW(StreamClosed, 14), ROW(StreamInvalid, 15), ROW(StreamOpening, 16),
                 ROW(UnknownStatus, 17)});
}

// Several enumerations share this table, so numbers repeat: DevIdle, ProtoTolvan and WyvCodecNone
// are all 0. The Trans values 1, 2, 4 and 8 are single bits, unlike the consecutive Proto values.
TEST(DeviceValueTypes, StatusProtocolAndCodecNumbers) {
    expectTable({ROW(DevIdle, 0), ROW(DevUpgrading, 1), ROW(DevImporting, 2),
                 ROW(ProtoTolvan, 0), ROW(ProtoDrevik, 1), ROW(ProtoOnvif, 2), ROW(ProtoQorv, 3),
                 ROW(TransTolvan, 1), ROW(TransRtsp, 2), ROW(TransDrevik, 4), ROW(TransQorv, 8),
                 ROW(WyvCodecNone, 0), ROW(WyvCodecH264, 1), ROW(WyvCodecH265, 2), ROW(WyvCodecG711A, 33),
                 ROW(WyvCodecG711U, 34), ROW(WyvCodecPCM, 35)});
}

TEST(DeviceValueTypes, PtzCommandNumbers) {
    expectTable({ROW(PtzStop, 0), ROW(PtzUp, 1), ROW(PtzDown, 2), ROW(PtzLeft, 3), ROW(PtzRight, 4),
                 ROW(PtzCommand5, 5), ROW(PtzCommand6, 6), ROW(PtzCommand7, 7), ROW(PtzCommand8, 8),
                 ROW(PtzFocusOut, 9), ROW(PtzFocusIn, 10), ROW(PtzZoomIn, 11), ROW(PtzZoomOut, 12),
                 ROW(PtzCommand13, 13), ROW(PtzFocusLock, 14), ROW(PtzCenter, 15), ROW(PtzAddPreset, 16),
                 ROW(PtzDeletePreset, 17), ROW(PtzCallPreset, 18), ROW(PtzCommand19, 19)});
}

// Two separate sequences, each starting at 0: the Firm steps run to BurnFinish at 13, the Import
// steps to ImportBlockRefused at 7.
TEST(DeviceValueTypes, ProgressStepNumbers) {
    expectTable({ROW(FirmUpRequest, 0), ROW(FirmUpRequestFail, 1), ROW(RequestUploadData, 2),
                 ROW(StartUploadDataFail, 3), ROW(StartUploadData, 4), ROW(Uploading, 5), ROW(UploadSuccess, 6),
                 ROW(UploadFail, 7), ROW(VerifyDataFail, 8), ROW(RequestBurnData, 9), ROW(BurnRequestFail, 10),
                 ROW(StartBurnData, 11), ROW(BurnStep, 12), ROW(BurnFinish, 13),
                 ROW(ImportRequest, 0), ROW(ImportRequestFail, 1), ROW(ImportRequestAccepted, 2),
                 ROW(ImportUploadRequestFail, 3), ROW(ImportUploadStarted, 4), ROW(ImportUploading, 5),
                 ROW(ImportFinished, 6), ROW(ImportBlockRefused, 7)});
}

TEST(DeviceValueTypes, WidthsOnTheInterfaces) {
    // 32-bit results and selectors; the channel status and the upgrade step are 16-bit.
    EXPECT_EQ(sizeof(WyvRetError), 4u);
    EXPECT_EQ(sizeof(WyvDevStatus), 4u);
    EXPECT_EQ(sizeof(WyvLanP2PCmdProto), 4u);
    EXPECT_EQ(sizeof(WyvTransportProtocol), 4u);
    EXPECT_EQ(sizeof(WyvPtzCommand), 4u);
    EXPECT_EQ(sizeof(WyvAVCodecID), 4u);
    EXPECT_EQ(sizeof(WyvChannelStatus), 2u);
    EXPECT_EQ(sizeof(WyvUpgradeFirmwareStep), 2u);
    // Plain integer enumerations: they compare with numbers without a cast.
    EXPECT_TRUE(Success == 0);
    // A scoped enumeration would fail this check, as it has no implicit conversion to int. The
    // extra parentheses keep the macro from splitting its argument at the comma.
    EXPECT_TRUE((std::is_convertible<WyvChannelStatus, int>::value));
}

}  // namespace
