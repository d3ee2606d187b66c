/* Compiled as C: the header stands on its own in a C program, and the record
 * has the layout callers fill byte by byte. */
#include <stddef.h>

#include "easyaac/easyaac.h"

int easyaac_c_layout_ok(void) {
    return sizeof(EasyAACEncoderParam) == 16 && offsetof(EasyAACEncoderParam, channels) == 1 &&
           offsetof(EasyAACEncoderParam, sampleRate) == 4 && offsetof(EasyAACEncoderParam, pcmBitSize) == 8 &&
           offsetof(EasyAACEncoderParam, extra) == 12;
}

/* 0 when a C caller can create, feed and release an encoder. */
int easyaac_c_round_trip(void) {
    EasyAACEncoderParam param = {0};
    unsigned char out[EASY_AAC_OUTPUT_SIZE];
    unsigned outLength = 99;
    unsigned char silence[320] = {0};
    EasyAACEncoder_Handle handle;
    param.inputCodec = EASY_AAC_INPUT_G711A;
    param.channels = 1;
    param.sampleRate = 8000;
    param.pcmBitSize = 16;
    handle = Easy_AACEncoder_Init(param);
    if (handle == NULL) return 1;
    if (Easy_AACEncoder_Encode(handle, silence, sizeof silence, out, &outLength) != 0) return 2;
    if (outLength != 0) return 3;
    Easy_AACEncoder_Release(handle);
    return 0;
}
