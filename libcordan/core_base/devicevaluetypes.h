#pragma once
// The enumerations every device operation speaks in. Their numbers cross
// library borders (the client, the audio/video library and the protocol
// libraries compare them as plain integers), so each enumerator carries its
// value explicitly and none may be renumbered.
#include <cstdint>

// Result of every device operation that can fail.
enum WyvRetError : int32_t {
    Success = 0,
    Failed = 1,              // general failure: no queue, failed wait, failed connect
    InvalidParam = 2,        // argument or stream index out of range
    NotConnected = 3,        // no connection handle, or status not ConnectSucceed
    StatusInvalid = 4,       // frame read while not ConnectSucceed
    NotSupported = 5,        // operation does not exist for this device protocol
    ReadTimeout = 8,         // no frame within the read time-out
    BuildFailed = 9,         // request text could not be built
    ParseFailed = 10,        // device reply could not be parsed
    DeviceError = 11,        // refused by the protocol library or the device
    AlreadyInited = 12,      // LAN front end already initialised
    NotInited = 13,          // LAN front end not initialised
    AlreadyDone = 14,        // requested state already holds
    VersionUnsupported = 15, // firmware too old, or reply lacks the field
    DeviceBusy = 16,         // the camera's talk channel is in use
    ConnLimitReached = 17,   // device refuses another stream connection
};

// Connection state of a device or of one stream connection. Kept in 16 bits;
// the client switches on the low 16 bits.
enum WyvChannelStatus : uint16_t {
    Connecting = 0,
    ConnectSucceed = 1,
    NoChannelService = 2,
    ExceedConnLimit = 3,
    LibraryStatus4 = 4,      // only mapped from library results that do not occur
    AuthFail = 5,
    ConnectTimeout = 6,
    ClientDisconnect = 7,
    MasterDisconnect = 8,
    AbnormalDisconnect = 9,
    NoMemory = 10,
    DeviceUpgrading = 11,
    LibraryStatus12 = 12,    // only mapped from library results that do not occur
    LibraryStatus13 = 13,
    StreamClosed = 14,
    StreamInvalid = 15,
    StreamOpening = 16,
    UnknownStatus = 17,
};

// What this client is doing with a device.
enum WyvDevStatus : int32_t {
    DevIdle = 0,
    DevUpgrading = 1,
    DevImporting = 2,
};

// Command protocol of a device; selects the implementation. Any value other
// than 0, 1 and 3 means ONVIF.
enum WyvLanP2PCmdProto : int32_t {
    ProtoTolvan = 0,
    ProtoDrevik = 1,
    ProtoOnvif = 2,
    ProtoQorv = 3,
};

// How the media of a device are fetched; selects the live source.
enum WyvTransportProtocol : int32_t {
    TransTolvan = 1,
    TransRtsp = 2,
    TransDrevik = 4,
    TransQorv = 8,
};

// PTZ command of ptzControl. Unnamed values are passed on unchanged.
enum WyvPtzCommand : int32_t {
    PtzStop = 0,
    PtzUp = 1,
    PtzDown = 2,
    PtzLeft = 3,
    PtzRight = 4,
    PtzCommand5 = 5,
    PtzCommand6 = 6,
    PtzCommand7 = 7,
    PtzCommand8 = 8,
    PtzFocusOut = 9,
    PtzFocusIn = 10,
    PtzZoomIn = 11,
    PtzZoomOut = 12,
    PtzCommand13 = 13,
    PtzFocusLock = 14,
    PtzCenter = 15,
    PtzAddPreset = 16,
    PtzDeletePreset = 17,
    PtzCallPreset = 18,
    PtzCommand19 = 19,
};

// Codec of a stream description. Any other value means no known codec. The
// codec field of a queued frame uses its own numbering (see WyvFrameHeader).
enum WyvAVCodecID : int32_t {
    WyvCodecNone = 0,
    WyvCodecH264 = 1,
    WyvCodecH265 = 2,
    WyvCodecG711A = 33,
    WyvCodecG711U = 34,
    WyvCodecPCM = 35,    // signed 16-bit little-endian
};

// Lamp kind, in the device's own numbering; passed through unchanged.
using WyvLampType = int;

// Storage state as the camera reports it; passed through unchanged.
using WyvStorageStatus = int;

// Progress steps of a firmware upgrade (16 bits), in the order they occur.
enum WyvUpgradeFirmwareStep : uint16_t {
    FirmUpRequest = 0,
    FirmUpRequestFail = 1,
    RequestUploadData = 2,
    StartUploadDataFail = 3,
    StartUploadData = 4,
    Uploading = 5,           // value: percent of the payload sent
    UploadSuccess = 6,
    UploadFail = 7,
    VerifyDataFail = 8,
    RequestBurnData = 9,
    BurnRequestFail = 10,
    StartBurnData = 11,
    BurnStep = 12,           // value: programming percent from the camera
    BurnFinish = 13,
};

// Progress steps of a configuration or custom file import; numbered like the
// first eight upgrade steps.
enum WyvImportFileStep : uint16_t {
    ImportRequest = 0,
    ImportRequestFail = 1,
    ImportRequestAccepted = 2,
    ImportUploadRequestFail = 3,
    ImportUploadStarted = 4,
    ImportUploading = 5,     // value: percent sent
    ImportFinished = 6,
    ImportBlockRefused = 7,
};
