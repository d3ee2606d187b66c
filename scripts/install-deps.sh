#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Ostrel needs.
# Idempotent: asks dpkg first and only calls apt-get for what is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang-14 libclang-rt-14-dev lld-14 git
  # the faster linkers the build picks when they are there (hundreds of test programs)
  mold lld
  # Qt 5
  qtbase5-dev qtbase5-dev-tools qtchooser qt5-qmake libqt5sql5-sqlite libqt5websockets5-dev
  libqt5svg5-dev libqt5opengl5-dev qtmultimedia5-dev libqt5multimedia5-plugins qttools5-dev qttools5-dev-tools
  # Qt's own texts in Chinese, embedded by the watchdog
  qttranslations5-l10n
  # media
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # codec registries (hash macros) and the VAAPI device behind hardware decoding
  uthash-dev libva-dev
  # client-side libraries
  libqcustomplot-dev libcjson-dev libcurl4-openssl-dev libpcap-dev libsqlite3-dev sqlite3
  # agent libraries
  libssl-dev libprotobuf-dev libprotoc-dev protobuf-compiler libgrpc++-dev protobuf-compiler-grpc
  libboost-dev libboost-system-dev libboost-thread-dev libboost-program-options-dev
  libboost-stacktrace-dev
  rapidjson-dev uuid-dev libminiupnpc-dev libinih-dev libre2-dev
  # object-storage replies (XML)
  libtinyxml2-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev
  # GUI tests, fonts and tools used by tests
  xvfb xauth x11-utils libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core python3-fonttools
  # Chinese glyphs: the client starts in Chinese
  fonts-wqy-microhei
  iproute2 procps tzdata
  # a private message bus per test (the file manager's ShowItems call, the
  # power notices)
  dbus-daemon
  # HTTPS-FLV test peers: a second TLS stack and certificate tooling
  curl openssl
  # real WebSocket peer of the Drevik transport tests
  python3-websockets
  # fake ONVIF camera (its own XML reading); RTSP peer (GStreamer's RTSP server)
  libexpat1-dev
  python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly
  # RTSP peer: H.265 mounts (x265enc)
  gstreamer1.0-plugins-bad
  # locale sources: the cloud tests compile a locale of their own with localedef
  locales
  # the firmware catalogue server of the client tests: FTP with TLS, its
  # certificates made at start
  python3-pyftpdlib python3-openssl python3-cryptography
  # promtool, the checker of the agent's metrics page (its daemon is unused)
  prometheus
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ] || ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
