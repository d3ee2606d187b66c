#ifndef OSTREL_SETTINGS_C_H
#define OSTREL_SETTINGS_C_H
/* C face of the settings reader for the C protocol libraries. */
#ifdef __cplusplus
extern "C" {
#endif

/* Copies the setting's bytes (decoded for hex keys; text without terminator
 * otherwise) into buf. Returns the full length, or -1 for an unknown name.
 * Copies at most cap bytes. */
int ostrel_settings_bytes(const char* name, unsigned char* buf, int cap);

/* Copies the setting's text, NUL-terminated and cut to cap - 1. Returns the
 * full length, or -1 for an unknown name. */
int ostrel_settings_text(const char* name, char* buf, int cap);

/* The setting as an integer; `fallback` for an unknown name. */
long long ostrel_settings_int(const char* name, long long fallback);

#ifdef __cplusplus
}
#endif
#endif
