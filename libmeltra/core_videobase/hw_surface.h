#pragma once
/* The picture a decoder asked for hardware hands out on this platform, in
 * place of a Direct3D surface: data[0] of its yuv_frame_s points here. It is
 * downloaded from the VAAPI device or, when no device could be opened, taken
 * from the software picture, and it belongs to the decoder handle until the
 * handle's next call. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { HW_SURFACE_NV12 = 0, HW_SURFACE_YUV420P = 1 };

typedef struct hw_surface_s {
    int width;
    int height;
    int format;          /* HW_SURFACE_NV12 (planes Y, UV) or HW_SURFACE_YUV420P (Y, U, V) */
    uint8_t* planes[3];
    int strides[3];
} hw_surface_s;

#ifdef __cplusplus
}
#endif
