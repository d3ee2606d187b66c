#pragma once
// The Drevik device's name for the transfer clock of the LAN devices.
#include "core_lan/lantransferclock.h"

using DrevikTransferClock = LanTransferClock;
