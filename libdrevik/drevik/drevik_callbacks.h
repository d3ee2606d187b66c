#pragma once
// The application's callbacks of the last drevik_init. Each is read on the
// transport threads while a later drevik_init may replace it, hence atomics.
#include <atomic>

#include "drevik/drevik.h"

struct drevik_callbacks_s {
    std::atomic<drevik_connect_status_callback> connect_status{nullptr};
    std::atomic<drevik_live_data_callback> live_data{nullptr};
    std::atomic<drevik_vod_query_callback> vod_query{nullptr};
    std::atomic<drevik_vod_data_callback> vod_data{nullptr};
    std::atomic<drevik_download_data_callback> download_data{nullptr};
    std::atomic<drevik_alarm_callback> alarm{nullptr};
    std::atomic<drevik_disk_format_callback> disk_format{nullptr};
    std::atomic<drevik_event_callback> event{nullptr};
};

drevik_callbacks_s& drevik_callbacks();

// Keeps the record's eight callbacks (the log callback is kept apart).
void drevik_callbacks_keep(const drevik_init_param_s& param);
