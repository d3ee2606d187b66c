// The agent API's commands with the handler variants each one uses, beside
// ApiCommands and in its order; the names every front end derives from a
// command's name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ravlink/useragent/api_commands.h"

namespace pellwin::controller {

enum class ReqKind { Std, PreEmpty, PreEmptyPost, Bare, NoPre, Create, Destroy, Alert };
enum class DtorKind { UseMs, Pprof };
enum class PreKind { DevLink, Dev, Sess, SessDmsg, SessNt, BleSsid, BleData, Flv, Av, Login, Alert, None };
enum class PostKind { Empty, AddDids, CloseSessionConns, SessionLog, SessionClose, AlertPlay, FilePlay };

struct CommandRow {
    uint64_t id = 0;
    std::string_view name;
    ReqKind req = ReqKind::Std;
    DtorKind dtor = DtorKind::UseMs;
    PreKind pre = PreKind::DevLink;
    PostKind post = PostKind::Empty;
};

namespace detail {

// The commands that leave the standard variants; every other row is
// std / useMs / dev-link / empty.
inline constexpr CommandRow kSpecial[] = {
    {350001, "CreateSession", ReqKind::Create, DtorKind::UseMs, PreKind::Login, PostKind::SessionLog},
    {350002, "DestroyedSession", ReqKind::Destroy, DtorKind::UseMs, PreKind::SessDmsg, PostKind::SessionClose},
    {350003, "SetLog", ReqKind::Bare, DtorKind::UseMs, PreKind::None, PostKind::Empty},
    {350004, "AddDevices", ReqKind::PreEmptyPost, DtorKind::UseMs, PreKind::SessDmsg, PostKind::AddDids},
    {350005, "RemoveDevices", ReqKind::Bare, DtorKind::UseMs, PreKind::None, PostKind::Empty},
    {350006, "ClearDeviceAll", ReqKind::PreEmptyPost, DtorKind::UseMs, PreKind::SessNt, PostKind::CloseSessionConns},
    {350007, "UADiscovery", ReqKind::NoPre, DtorKind::UseMs, PreKind::None, PostKind::Empty},
    {350008, "DetectNetwork", ReqKind::Bare, DtorKind::UseMs, PreKind::None, PostKind::Empty},
    {350009, "OpenDevice", ReqKind::Std, DtorKind::UseMs, PreKind::Dev, PostKind::Empty},
    {350010, "CloseDevice", ReqKind::Std, DtorKind::UseMs, PreKind::Dev, PostKind::Empty},
    {350011, "AVQueueClear", ReqKind::Std, DtorKind::UseMs, PreKind::SessDmsg, PostKind::Empty},
    {350100, "RegisterCallback", ReqKind::Bare, DtorKind::UseMs, PreKind::None, PostKind::Empty},
    {350102, "GetAVQueue", ReqKind::Std, DtorKind::UseMs, PreKind::Sess, PostKind::Empty},
    {350150, "WriteAVData", ReqKind::Std, DtorKind::UseMs, PreKind::Av, PostKind::Empty},
    {350270, "ConnFileRecvRate", ReqKind::PreEmpty, DtorKind::UseMs, PreKind::DevLink, PostKind::Empty},
    {350273, "ConnExecIOTCMD", ReqKind::Std, DtorKind::Pprof, PreKind::DevLink, PostKind::Empty},
    {350274, "ConnOsdGet", ReqKind::Std, DtorKind::Pprof, PreKind::DevLink, PostKind::Empty},
    {350275, "ConnOsdSet", ReqKind::Std, DtorKind::Pprof, PreKind::DevLink, PostKind::Empty},
    {350276, "ConnLowPowerGet", ReqKind::Std, DtorKind::Pprof, PreKind::DevLink, PostKind::Empty},
    {350277, "ConnLowPowerSet", ReqKind::Std, DtorKind::Pprof, PreKind::DevLink, PostKind::Empty},
    {350278, "ConnGetFlv", ReqKind::Std, DtorKind::Pprof, PreKind::Flv, PostKind::Empty},
    {350279, "ConnBleWifiGet", ReqKind::Std, DtorKind::Pprof, PreKind::BleSsid, PostKind::Empty},
    {350280, "ConnBleWifiPut", ReqKind::Std, DtorKind::Pprof, PreKind::BleData, PostKind::Empty},
    {350281, "ConnBleWifiResp", ReqKind::Std, DtorKind::Pprof, PreKind::Sess, PostKind::Empty},
    {350282, "ConnQorvppEncode", ReqKind::Std, DtorKind::Pprof, PreKind::SessDmsg, PostKind::Empty},
    {350283, "ConnQorvppDecode", ReqKind::Std, DtorKind::Pprof, PreKind::SessDmsg, PostKind::Empty},
    {350285, "ConnGetConninfo", ReqKind::Std, DtorKind::Pprof, PreKind::Dev, PostKind::Empty},
    {350300, "PlayCloudFile", ReqKind::PreEmptyPost, DtorKind::Pprof, PreKind::Dev, PostKind::FilePlay},
    {350301, "PlayCloudByAlert", ReqKind::Alert, DtorKind::Pprof, PreKind::Alert, PostKind::AlertPlay},
    {350350, "UAStartPush", ReqKind::Std, DtorKind::Pprof, PreKind::Sess, PostKind::Empty},
    {350351, "UAStopPush", ReqKind::Std, DtorKind::Pprof, PreKind::Sess, PostKind::Empty},
};

constexpr std::array<CommandRow, useragent::ApiCommands.size()> MakeTable() {
    std::array<CommandRow, useragent::ApiCommands.size()> rows{};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].id = useragent::ApiCommands[i].id;
        rows[i].name = useragent::ApiCommands[i].name;
        for (const auto& s : kSpecial)
            if (s.id == rows[i].id) rows[i] = s;
    }
    return rows;
}

}  // namespace detail

inline constexpr auto CommandTable = detail::MakeTable();

// The row of a command name; nullptr for a name that is no API command.
constexpr const CommandRow* FindCommandRow(std::string_view name) {
    for (const auto& r : CommandTable)
        if (r.name == name) return &r;
    return nullptr;
}

// "<Name>er", even where that reads oddly (AddDeviceser).
std::string ControllerName(std::string_view name);
// "/v3/useragent/<name in lower case>"
std::string HttpRoute(std::string_view name);
// "<Name>.QERpc"
std::string GrpcService(std::string_view name);

}  // namespace pellwin::controller
