#ifndef EASYAAC_EASYAAC_H
#define EASYAAC_EASYAAC_H
/* G.711 or 16-bit PCM in, AAC-LC frames with a 7-byte ADTS header out: the
 * sound of recordings. Input of any length is gathered into frames of 1024
 * samples per channel; each Encode call hands out at most one frame, and a
 * further frame that is ready waits for the next call (an empty input takes
 * it). A handle is used from one thread at a time. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Input codecs of the parameter record. */
enum {
    EASY_AAC_INPUT_G711U = 0,
    EASY_AAC_INPUT_G711A = 1,
    EASY_AAC_INPUT_PCM16 = 2, /* signed 16-bit little-endian, channels interleaved */
};

/* Size of the output buffer every caller hands to Easy_AACEncoder_Encode. */
#define EASY_AAC_OUTPUT_SIZE 16384

/* The 16-byte parameter record. */
typedef struct EasyAACEncoderParam {
    uint8_t inputCodec;   /* EASY_AAC_INPUT_* */
    uint8_t channels;     /* 1 to 6, or 8: what an ADTS header can declare */
    uint8_t unused2;
    uint8_t unused3;
    uint32_t sampleRate;  /* a rate of the MPEG-4 table, 7350 to 96000 Hz */
    uint32_t pcmBitSize;  /* bits per PCM sample; only 16 */
    uint8_t extra;        /* 0 */
    uint8_t unused13[3];
} EasyAACEncoderParam;

typedef void* EasyAACEncoder_Handle;

/* A new encoder, or null for parameters it cannot take. */
EasyAACEncoder_Handle Easy_AACEncoder_Init(EasyAACEncoderParam param);

/* Takes `inLength` input bytes (a PCM byte left over from an odd length waits
 * for the next call). Returns the length of the frame written to `out` (at
 * least EASY_AAC_OUTPUT_SIZE bytes) and stores it in `*outLength` when one
 * frame is ready; 0 when none is ready yet; -1 for a null handle or buffer. */
int Easy_AACEncoder_Encode(EasyAACEncoder_Handle handle, const uint8_t* in, unsigned inLength, uint8_t* out,
                           unsigned* outLength);

/* Frees the encoder; null is ignored. */
void Easy_AACEncoder_Release(EasyAACEncoder_Handle handle);

/* 16-bit sample of a G.711 code, by this layer's own tables. */
int16_t Easy_G711U_Decode(uint8_t code);
int16_t Easy_G711A_Decode(uint8_t code);

#ifdef __cplusplus
}
#endif
#endif
