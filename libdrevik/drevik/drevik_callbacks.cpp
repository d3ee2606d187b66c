#include "drevik/drevik_callbacks.h"

drevik_callbacks_s& drevik_callbacks() {
    static drevik_callbacks_s callbacks;
    return callbacks;
}

void drevik_callbacks_keep(const drevik_init_param_s& param) {
    drevik_callbacks_s& cb = drevik_callbacks();
    cb.connect_status.store(param.connect_status_cb);
    cb.live_data.store(param.live_data_cb);
    cb.vod_query.store(param.vod_query_cb);
    cb.vod_data.store(param.vod_data_cb);
    cb.download_data.store(param.download_data_cb);
    cb.alarm.store(param.alarm_cb);
    cb.disk_format.store(param.disk_format_cb);
    cb.event.store(param.event_cb);
}
