// The values fixed when the program is built.
#pragma once

namespace pellwin::cmd {

extern const char* const kVersion;    // "v2.08.02"
extern const char* const kBuildDate;  // "20251204"
extern const char* const kRevision;   // the source commit, 40 hexadecimal digits

// The version, "_" and the build date when there is one.
const char* VersionText();

}  // namespace pellwin::cmd
