// The conversion channels of the audio-conversion service: what the client
// keeps per channel, the conversion types the callers choose from and the
// three commands of the exchange.
#pragma once

#include <cstdint>
#include <string>

namespace pellwin::aconvert {

struct Convertfd {
    std::string did;
    int64_t convertType = 0;
    int64_t InSampleRate = 0;
    int64_t OutSampleRate = 0;
    int64_t Channel = 0;
    int64_t cfd = 0;  // the service's handle of the channel
};

// Conversion types; the service gives them their meaning, the client passes
// them through. The service core picks one by the device's audio format.
enum ConvertType : int64_t {
    // device to client
    kDevToClient121 = 0,   // device format 121: device rate -> 16000, 1 channel
    kDevToClient41 = 1,    // device format 41: device rate -> device rate
    kDevToClient21 = 2,    // device format 21: device rate -> device rate
    // client to device
    kClientToDev101 = 3,   // device format 101 at 16000 Hz, client rate not 16000
    kClientToDev121 = 50,  // device format 121 at 16000 or 8000 Hz
    kClientToDev41 = 51,   // device format 41 at 16000 Hz
    kClientToDev21 = 52,   // device format 21 at 16000 or 8000 Hz
};

// The order in which a device's channels are closed.
constexpr int64_t kAllConvertTypes[] = {kDevToClient121, kDevToClient41,  kDevToClient21, kClientToDev101,
                                        kClientToDev121,  kClientToDev41, kClientToDev21};

constexpr bool IsClientToDevice(int64_t type) { return type >= kClientToDev121 || type == kClientToDev101; }

// The talkback caller's client rate when the request gives none.
constexpr int64_t kDefaultClientRate = 48000;

// Command ids of the exchange.
constexpr int32_t kCidOpen = 30501;     // ints: type, in rate, out rate, channels -> handle
constexpr int32_t kCidClose = 30502;    // ints: handle -> code
constexpr int32_t kCidConvert = 30503;  // ints: handle, bytes: audio -> code, bytes

// Every caller waits this long for an answer.
constexpr int kInvokeTimeoutMs = 2000;

}  // namespace pellwin::aconvert
