/* A host thread written in C, as the threads of JACK clients are: it calls one entry point of a
 * plug-in over and over with asynchronous cancellation enabled, until another thread cancels it.
 * Its own frames have no cleanups, so a cancellation that lands in them unwinds; whether one that
 * lands in the plug-in's frames does is what the tests look at. */
#ifndef ZARN_TESTS_CANCELLED_HOST_H
#define ZARN_TESTS_CANCELLED_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The signatures the host calls an entry with (the function's own result is ignored). */
enum zc_shape {
    zc_vst3_set_param,  /* int32 (self, uint32 id, double value[n]) */
    zc_vst3_get_param,  /* double (self, uint32 id) */
    zc_vst3_pointer,    /* int32 (self, pointers[0]): getState, setState, process */
    zc_vst3_bool,       /* int32 (self, uint8 values[n]) */
    zc_vst2_dispatch,   /* intptr (self, int32 selector, int32 index, intptr values[n], pointers[0], float 0) */
    zc_vst2_process,    /* void (self, float** pointers[0], float** pointers[1], int32 index) */
    zc_vst2_set_param,  /* void (self, int32 index, float value[n]) */
    zc_vst2_get_param,  /* float (self, int32 index) */
    zc_lv2_run,         /* void (self, uint32 index) */
    zc_lv2_connect,     /* void (self, uint32 index, pointers[n]) */
    zc_lv2_handle,      /* void (self) */
    zc_aax_process,     /* void (void* const* pointers[0], void* const* pointers[1]) */
    zc_aax_set_value,   /* int32 (self, const char* pointers[0], double value[n]) */
    zc_aax_get_value,   /* int32 (self, const char* pointers[0], double* pointers[1]) */
    zc_aax_chunk        /* int32 (self, uint32 index, pointers[0]) */
};

/* A byte stream with the VST 3 stream table, over a buffer the caller owns. */
struct zc_stream {
    const void* table; /* first: what the plug-in sees */
    unsigned char* bytes;
    int64_t size, capacity, position;
    int reading; /* rewound before each call; a written stream is also emptied */
};
void zc_stream_init(struct zc_stream* stream, unsigned char* bytes, int64_t size, int64_t capacity, int reading);

/* One entry point with its arguments. Call n passes values[n % 2] and reals[n % 2], so that
 * consecutive calls change something. */
struct zc_call {
    enum zc_shape shape;
    void (*function)(void);
    void* self;
    int32_t selector, index;
    intptr_t values[2];
    double reals[2];
    void* pointers[2];
    struct zc_stream* stream; /* rewound before each call, or null */
};

/* Makes call n of `call` on the calling thread. */
void zc_call_once(const struct zc_call* call, long n);

/* Runs `times` host threads one after another, each calling `call` in a loop with asynchronous
 * cancellation until it is cancelled at a varying moment after its first call. Returns 0 when
 * every thread ended cancelled; otherwise prints what went wrong and returns -1. */
int zc_cancel_repeatedly(const struct zc_call* call, int times, unsigned seed);

#ifdef __cplusplus
}
#endif

#endif
