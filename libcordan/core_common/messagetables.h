#pragma once
// The value tables of the request texts (index -> text). A lookup outside a
// table gives null, so a builder can refuse the index instead of reading past
// the table.
namespace msgps {

const char* positionText(int index);    // 0 "Left Top" .. 3 "Right Bottom"
const char* dateFormatText(int index);  // 0 "YYYY-MM-DD" .. 5 "DD/MM/YYYY"
const char* hourFormatText(int index);  // 0 "12", 1 "24"
const char* languageText(int index);    // 0 .. 13; several entries are empty
const char* timeZoneText(int index);    // 0 "UTC-12:00" .. 33 "UTC+13:00"

}  // namespace msgps
