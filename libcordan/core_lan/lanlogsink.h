#pragma once
// Where a LAN front end's library log lines go: level 0 fatal, 1 error,
// 2 warning; the text without its trailing line feeds.
#include <QString>

#include <cstdint>
#include <functional>

using LanLogSink = std::function<void(uint8_t level, const QString& text)>;
