#ifndef TRAYLOG_H
#define TRAYLOG_H

// Every log line of the watchdog goes to this category.
inline constexpr const char *kTrayLogCategory = "main";

#endif  // TRAYLOG_H
