/*
 * Gives each Tolvan device case a runtime of its own, fake cameras and devices that log in to
 * them, over settings shared by the whole process. The first TolvanSettings::get() reserves a
 * port, draws the digest texts and the file key and loads them, before SetUp() starts the front
 * end. makeCamera() puts each fake on a fresh address at that port, and connectedDevice() builds
 * on makeDevice() to reach a finished login. Checks read the received frames through commandsOf()
 * and the log through logCount(). TearDown() goes the other way: devices, runtime, then cameras.
 */
#include "tolvandevicefixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ostrel/settings.h"

namespace lantest {

namespace {

// A port of this process's own: bound on 127.0.0.1, never listening, for
// the process's life, so no other program is handed it while this one runs.
// The fakes listen on it at their own addresses.
int reservePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // sin_port is still 0 here, so the kernel picks a free port and getsockname() reads back which
    // one. The descriptor is left open on purpose: closing it would give the port up.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 0;
    return ntohs(a.sin_port);
}

std::string randomText(std::mt19937& rng, size_t n) {
    static const char set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789#$%&*+-./:;<=>?@";
    std::string s(n, 'a');
    // The set has no comma and no blank, since the digest texts are joined with commas on one
    // settings line. The - 1 leaves out the array's terminator.
    for (char& c : s) c = set[rng() % (sizeof set - 1)];
    return s;
}

void writeSettings(const std::string& content) {
    char path[] = "/tmp/ostrel-tolvan-device-settings-XXXXXX";
    const int fd = mkstemp(path);  // made 0600
    ASSERT_GE(fd, 0);
    // The result is kept and asserted only after close(), because a failed ASSERT leaves the
    // function at once.
    const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    fchmod(fd, 0600);
    close(fd);
    ASSERT_TRUE(written);
    setenv("OSTREL_SETTINGS_FILE", path, 1);
    ostrel::settings::reloadGlobal();
    // Read; it need not outlive the load.
    unlink(path);
}

std::string nextAddress() {
    static int n = 0;
    const int i = n++;
    char text[32];
    std::snprintf(text, sizeof text, "127.61.%d.%d", i / 250, 1 + i % 250);
    return text;
}

}  // namespace

const TolvanSettings& TolvanSettings::get(const std::string& extraLines) {
    static TolvanSettings settings;
    static std::string content;
    // Port 0 marks the first call. Later calls keep port and key, so references handed out earlier
    // stay right.
    if (settings.cameraPort == 0) {
        std::mt19937 rng(std::random_device{}());
        settings.cameraPort = reservePort();
        settings.deviceFileKey.resize(16);
        for (char& c : settings.deviceFileKey) c = static_cast<char>(rng());
        content = "tolvan_port = " + std::to_string(settings.cameraPort) + "\n" +
                  "tolvan_digest_texts = " + randomText(rng, 5) + "," + randomText(rng, 4) + "," +
                  randomText(rng, 4) + "," + randomText(rng, 4) + "," + randomText(rng, 3) + "\n" +
                  "device_file_key = " + settings.deviceFileKey.toHex().toStdString() + "\n";
        writeSettings(content);
    }
    // The lines join the kept content, so the reloaded file still has the port, texts and key.
    // They are added as they stand and must bring their own line ends.
    if (!extraLines.empty()) {
        content += extraLines;
        writeSettings(content);
    }
    return settings;
}

WyvDevSrchUserData tolvanRecord(const char* firmware, int streamsPerChannel) {
    WyvDevSrchUserData r;
    // Makes 0x17: the Tolvan bit is set and bit 7, the Drevik commands, is clear.
    r.netProtocolSet = 0x10 | 0x07;
    r.streamNumPerChannel = streamsPerChannel;
    std::strncpy(r.softwareVersion, firmware, sizeof r.softwareVersion - 1);
    std::strncpy(r.serialNo, "TL0000000001", sizeof r.serialNo - 1);
    return r;
}

QByteArray tolvanCheckedImage(const QByteArray& plain, const devicefiles::FirmwareLayout& layout) {
    QByteArray image = devicefiles::makeFirmware(layout, plain, TolvanSettings::get().deviceFileKey);
    // Key and check agree because get() has loaded the same key into the settings. A refused image
    // comes back as an empty array.
    return DeviceAbstract::checkFirmwareFile(image) == Success ? image : QByteArray();
}

bool keepCheckedFile(int kind, const QByteArray& plain, const devicefiles::FileLayout& layout) {
    const QByteArray file = devicefiles::makeFile(layout, plain, TolvanSettings::get().deviceFileKey);
    const WyvRetError rc =
        kind == 0 ? DeviceAbstract::checkConfigFileData(file) : DeviceAbstract::checkCustomFileData(file);
    return rc == Success;
}

std::vector<fake_tolvan::Frame> commandsOf(fake_tolvan::FakeTolvanCamera& camera, uint8_t major, uint8_t minor) {
    std::vector<fake_tolvan::Frame> out;
    // Data frames with cookie 0 are not commands and are left out, so tests can count exactly.
    for (const fake_tolvan::Frame& f : camera.frames())
        if (f.type == 4 && f.cookie != 0 && f.major == major && f.minor == minor) out.push_back(f);
    return out;
}

std::vector<fake_tolvan::Frame> commandsOf(fake_tolvan::FakeTolvanCamera& camera) {
    std::vector<fake_tolvan::Frame> out;
    for (const fake_tolvan::Frame& f : camera.frames())
        if (f.type == 4 && f.cookie != 0) out.push_back(f);
    return out;
}

void TolvanDeviceTest::SetUp() {
    // The settings must be loaded before the runtime starts, and the log capture stands before it
    // too, so that messages of the start are caught.
    TolvanSettings::get();
    log_ = std::make_unique<ScopedLogCapture>(QStringList{QStringLiteral("cordan")});
    lan_ = std::make_unique<LanTestRuntime>();
    ASSERT_EQ(lan_->start(options_), Success);
}

void TolvanDeviceTest::TearDown() {
    // What the device said, to tell a failure's story.
    if (HasFailure())
        for (const QString& line : logMessages()) std::fprintf(stderr, "log: %s\n", qPrintable(line));
    // The front end's release closes the devices still open, so no
    // connection of this case is left to the library's next start.
    if (lan_) lan_->release();
    // The devices were built on this runtime's context, so they are unregistered and let go while
    // it still exists.
    for (const auto& device : devices_) unregister(device);
    devices_.clear();
    // The library ends its connections before the cameras go.
    lan_.reset();
    cameras_.clear();
}

fake_tolvan::FakeTolvanCamera& TolvanDeviceTest::makeCamera(
    const std::function<void(fake_tolvan::FakeTolvanCamera::Config&)>& configure) {
    fake_tolvan::FakeTolvanCamera::Config config;
    config.address = nextAddress();
    config.port = TolvanSettings::get().cameraPort;
    config.user = kTolvanUser;
    config.password = kTolvanPassword;
    // Runs after the defaults are filled in, so it can override each of them, address and port
    // included.
    if (configure) configure(config);
    cameras_.push_back(std::make_unique<fake_tolvan::FakeTolvanCamera>(config));
    EXPECT_TRUE(cameras_.back()->start()) << "the fake camera listens on " << config.address;
    // The reference stays valid when more cameras are made: the vector moves its pointers, not the
    // cameras.
    return *cameras_.back();
}

QSharedPointer<TolvanDeviceImpl> TolvanDeviceTest::makeDevice(const fake_tolvan::FakeTolvanCamera& camera,
                                                              int channels, int streams,
                                                              const WyvDevSrchUserData& record) {
    QSharedPointer<TolvanDeviceImpl> device(new TolvanDeviceImpl(channels, streams, lan_->lan()));
    device->setParam(QString::fromStdString(camera.address()), camera.port());
    device->setUserName(QString::fromUtf8(kTolvanUser));
    device->setPassword(QString::fromUtf8(kTolvanPassword));
    device->setUserData(record);
    lan_->registerDevice(device);
    devices_.push_back(device);
    return device;
}

QSharedPointer<TolvanDeviceImpl> TolvanDeviceTest::connectedDevice(const fake_tolvan::FakeTolvanCamera& camera,
                                                                   int channels, int streams,
                                                                   const WyvDevSrchUserData& record) {
    QSharedPointer<TolvanDeviceImpl> device = makeDevice(camera, channels, streams, record);
    const WyvRetError rc = device->connect(3, 20);
    EXPECT_EQ(rc, Success) << "connect to the fake camera";
    // Success from connect() does not yet mean logged in, so the status is awaited. After a failed
    // connect() the wait is skipped.
    const bool up = rc == Success && waitUntil([&] { return device->getConnectStatus() == ConnectSucceed; });
    EXPECT_TRUE(up) << "the control connection logs in";
    return up ? device : QSharedPointer<TolvanDeviceImpl>();
}

bool TolvanDeviceTest::openedStream(TolvanDeviceImpl& device, fake_tolvan::FakeTolvanCamera& camera, int channel,
                                    int stream) {
    // Streams are numbered across channels: with 2 streams per channel, channel 1 stream 0 is slot
    // 2, for which the camera's mask must stay -1.
    const int slot = channel * device.getStreamCountPerChannel() + stream;
    if (device.openStream(channel, stream, 3000) != Success) return false;
    // Channels 0 and 1 log in with media on and are switched off; others
    // log in without, so the switch-off sends nothing.
    const int switchedOff = slot < 2 ? 0 : -1;
    return waitUntil([&] {
        return device.getStreamStatus(channel, stream) == ConnectSucceed && !device.getStreamEnabled(slot) &&
               camera.mediaMaskOfChannel(static_cast<uint16_t>(slot)) == switchedOff;
    });
}

void TolvanDeviceTest::unregister(const QSharedPointer<TolvanDeviceImpl>& device) {
    if (device && lan_) lan_->unregisterDevice(device.data());
}

QStringList TolvanDeviceTest::logMessages() const { return log_ ? (*log_)->messages() : QStringList(); }

int TolvanDeviceTest::logCount(const QString& needle) const { return log_ ? (*log_)->count(needle) : 0; }

bool TolvanDeviceTest::passwordNeverLogged() const { return logCount(QString::fromUtf8(kTolvanPassword)) == 0; }

void TolvanDeviceTest::clearLog() {
    // Later counts start from here, those of passwordNeverLogged() included.
    if (log_) (*log_)->clear();
}

}  // namespace lantest
