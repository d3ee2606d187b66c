// P2PRudp: one local UDP socket toward a P2P (or NAT-test) server, and
// later toward a peer, so that the address the server has seen is the one
// the peer can reach. An optional RPC UDP server on the same socket takes
// datagrams of addresses that have no connection yet.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "qerpc/rpcudpserver.h"

namespace pellwin::qerpc {

class P2PRudp {
public:
    // Use NewP2PRudp.
    P2PRudp(ServicePtr si, qeudp::AdvServer adv, qeudp::udp::endpoint srvAddr, int maxBufSize);
    ~P2PRudp();  // stops the RPC server and closes the socket
    P2PRudp(const P2PRudp&) = delete;
    P2PRudp& operator=(const P2PRudp&) = delete;

    // Stops the server connection's receive loop (it can still send) and
    // makes the connection to the peer ("ip:port") on the same socket.
    Result<UDPCliConnPtr> MakeP2pHoleConn(const std::string& peer);

    const qeudp::udp::endpoint& LAddr() const { return LAddr_; }
    const qeudp::udp::endpoint& SrvAddr() const { return srvAddr; }
    const qeudp::UDPServerPtr& UDPServer() const { return udpServer; }
    const qeudp::UDPSocketPtr& Conn() const { return conn; }
    const UDPCliConnPtr& P2PSrv() const { return p2pSrv; }
    const UDPCliConnPtr& P2Pucc() const { return p2pucc; }
    int MaxBufSize() const { return maxBufSize; }
    // The RPC server on the socket; null without one.
    const RPCUDPServerPtr& Server() const { return us; }

private:
    friend Result<std::pair<std::shared_ptr<P2PRudp>, UDPCliConnPtr>> NewP2PRudp(const std::string&, ServicePtr, int,
                                                                                bool);

    ServicePtr si;
    qeudp::udp::endpoint LAddr_;
    qeudp::udp::endpoint srvAddr;
    qeudp::UDPSocketPtr conn;
    qeudp::UDPServerPtr udpServer;
    UDPCliConnPtr p2pSrv;
    UDPCliConnPtr p2pucc;
    int maxBufSize;
    RPCUDPServerPtr us;
    std::thread serving_;
    TaskGroup tasks_;
};

using P2PRudpPtr = std::shared_ptr<P2PRudp>;

// The record and its connection to the server at srvAddr (host:port, IPv4);
// maxBufSize is raised to 65,535; withServer adds the RPC server.
Result<std::pair<P2PRudpPtr, UDPCliConnPtr>> NewP2PRudp(const std::string& srvAddr, ServicePtr si, int maxBufSize,
                                                        bool withServer);

}  // namespace pellwin::qerpc
