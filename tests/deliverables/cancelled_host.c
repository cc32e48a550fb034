/* Built as hosts are: C with unwind tables, no sanitizer (a forced unwind skips the epilogues of
 * the host's frames, which an instrumented frame would need to clear its shadow). */
#include "tests/deliverables/cancelled_host.h"

#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* --- The stream: the VST 3 stream table in C (Linux result codes) ----------------------------- */

enum { zc_ok = 0, zc_false = 1, zc_no_interface = -1, zc_invalid = 2 };

/* The self that callers pass is the zc_stream itself, so a plain cast recovers its state. */
static struct zc_stream* zc_stream_of(void* self)
{
    return (struct zc_stream*)self;
}

/* Supports no further interface: it clears the out pointer when one is given and reports
   zc_no_interface. */
static int32_t zc_stream_query(void* self, const char* iid, void** object)
{
    (void)self;
    (void)iid;
    if (object)
        *object = NULL;
    return zc_no_interface;
}

static uint32_t zc_stream_count(void* self)
{
    (void)self;
    /* Always reports 1 and changes no state; the table uses this function in two slots. */
    return 1;
}

static int32_t zc_stream_read(void* self, void* buffer, int32_t count, int32_t* done)
{
    struct zc_stream* stream = zc_stream_of(self);
    /* A negative count reads nothing, and the count is cut to the bytes left after position: with
       size 10, position 7 and count 5, it copies 3 and reports 3 done. */
    int64_t n = count < 0 ? 0 : count;
    if (n > stream->size - stream->position)
        n = stream->size - stream->position;
    memcpy(buffer, stream->bytes + stream->position, (size_t)n);
    stream->position += n;
    if (done)
        *done = (int32_t)n;
    return zc_ok;
}

static int32_t zc_stream_write(void* self, void* buffer, int32_t count, int32_t* done)
{
    struct zc_stream* stream = zc_stream_of(self);
    /* Writes all or nothing. A count that would pass capacity fails with zc_false and leaves
       position and size unchanged, while a write that succeeds grows size to the furthest byte
       written. */
    if (count < 0 || count > stream->capacity - stream->position)
        return zc_false;
    memcpy(stream->bytes + stream->position, buffer, (size_t)count);
    stream->position += count;
    if (stream->position > stream->size)
        stream->size = stream->position;
    if (done)
        *done = count;
    return zc_ok;
}

static int32_t zc_stream_seek(void* self, int64_t position, int32_t mode, int64_t* result)
{
    struct zc_stream* stream = zc_stream_of(self);
    /* Mode 0 seeks from the start, mode 1 from the current position, and any other mode from the
       end. The target must stay within 0 to size, so a seek never moves into spare capacity past
       size. */
    const int64_t base = mode == 0 ? 0 : mode == 1 ? stream->position : stream->size;
    if (base + position < 0 || base + position > stream->size)
        return zc_invalid;
    stream->position = base + position;
    if (result)
        *result = stream->position;
    return zc_ok;
}

static int32_t zc_stream_tell(void* self, int64_t* position)
{
    if (!position)
        return zc_invalid;
    *position = zc_stream_of(self)->position;
    return zc_ok;
}

/* Holds the functions in slot order for callers that index the table: query, the count function
   twice, then read, write, seek and tell. Casting them to one pointer type lets differently typed
   functions share one array. */
static void (*const zc_stream_table[])(void) = {
    (void (*)(void))zc_stream_query, (void (*)(void))zc_stream_count, (void (*)(void))zc_stream_count,
    (void (*)(void))zc_stream_read,  (void (*)(void))zc_stream_write, (void (*)(void))zc_stream_seek,
    (void (*)(void))zc_stream_tell,
};

/* Sets up a stream over caller-owned bytes, starting at position 0. size is the readable length
   and capacity is the room for writes. The reading flag decides whether zc_call_once keeps size
   before each call. */
void zc_stream_init(struct zc_stream* stream, unsigned char* bytes, int64_t size, int64_t capacity, int reading)
{
    stream->table = zc_stream_table;
    stream->bytes = bytes;
    stream->size = size;
    stream->capacity = capacity;
    stream->position = 0;
    stream->reading = reading;
}

/* --- Calls ------------------------------------------------------------------------------------- */

void zc_call_once(const struct zc_call* call, long n)
{
    /* Runs one call of the described shape by casting call->function to that shape's signature. n
       picks between two values and two reals, and between two pointers for lv2 connects, so
       successive calls alternate. */
    void* const self = call->self;
    void* const pointer = call->pointers[0];
    const intptr_t value = call->values[n % 2];
    const double real = call->reals[n % 2];
    /* Rewinds the stream before every call. A writing stream also drops its size, so each call
       writes into an empty stream, while a reading stream keeps its content to be read again. */
    if (call->stream) {
        call->stream->position = 0;
        if (!call->stream->reading)
            call->stream->size = 0;
    }
    switch (call->shape) {
    case zc_vst3_set_param:
        ((int32_t(*)(void*, uint32_t, double))call->function)(self, (uint32_t)call->index, real);
        break;
    case zc_vst3_get_param:
        ((double (*)(void*, uint32_t))call->function)(self, (uint32_t)call->index);
        break;
    case zc_vst3_pointer:
        ((int32_t(*)(void*, void*))call->function)(self, pointer);
        break;
    case zc_vst3_bool:
        ((int32_t(*)(void*, uint8_t))call->function)(self, (uint8_t)value);
        break;
    /* The trailing float argument is always passed as 0.0f. */
    case zc_vst2_dispatch:
        ((intptr_t(*)(void*, int32_t, int32_t, intptr_t, void*, float))call->function)(
            self, call->selector, call->index, value, pointer, 0.0f);
        break;
    case zc_vst2_process:
        ((void (*)(void*, float**, float**, int32_t))call->function)(self, (float**)pointer,
                                                                     (float**)call->pointers[1], call->index);
        break;
    case zc_vst2_set_param:
        ((void (*)(void*, int32_t, float))call->function)(self, call->index, (float)real);
        break;
    case zc_vst2_get_param:
        ((float (*)(void*, int32_t))call->function)(self, call->index);
        break;
    case zc_lv2_run:
        ((void (*)(void*, uint32_t))call->function)(self, (uint32_t)call->index);
        break;
    case zc_lv2_connect:
        ((void (*)(void*, uint32_t, void*))call->function)(self, (uint32_t)call->index, call->pointers[n % 2]);
        break;
    case zc_lv2_handle:
        ((void (*)(void*))call->function)(self);
        break;
    /* This shape has no self argument: its two pointer arrays are the whole argument list. */
    case zc_aax_process:
        ((void (*)(void* const*, void* const*))call->function)((void* const*)pointer, (void* const*)call->pointers[1]);
        break;
    case zc_aax_set_value:
        ((int32_t(*)(void*, const char*, double))call->function)(self, (const char*)pointer, real);
        break;
    case zc_aax_get_value:
        ((int32_t(*)(void*, const char*, double*))call->function)(self, (const char*)pointer,
                                                                  (double*)call->pointers[1]);
        break;
    case zc_aax_chunk:
        ((int32_t(*)(void*, uint32_t, void*))call->function)(self, (uint32_t)call->index, pointer);
        break;
    }
}

/* --- Cancellation ------------------------------------------------------------------------------ */

struct zc_run {
    const struct zc_call* call;
    /* Counts finished calls; the host thread writes it and the canceller reads it, and it stays 0
       until the first call returns. */
    atomic_long calls;
};

static void* zc_host_thread(void* argument)
{
    struct zc_run* run = (struct zc_run*)argument;
    /* With asynchronous cancellation, pthread_cancel can stop the thread at any instruction,
       including inside the called entry, not only at cancellation points. */
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, NULL);
    /* The loop has no exit, so the thread ends only when it is cancelled. */
    for (long n = 0;; ++n) {
        zc_call_once(run->call, n);
        /* Stored only after the call returns, so a nonzero count shows that at least one whole
           call finished. */
        atomic_store(&run->calls, n + 1);
    }
    return NULL;
}

static double zc_seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* A loaded machine may keep a new thread from running for a long time: only a thread that makes no
 * call at all within this counts as stuck. */
static const double zc_first_call_seconds = 60.0;

/* For each of the given number of rounds, it starts a host thread, waits up to
   zc_first_call_seconds for its first finished call, spins for a short seed-dependent time, then
   cancels and joins the thread. Returns -1 at the first thread that cannot start, makes no call or
   ends without being cancelled; returns 0 otherwise. */
int zc_cancel_repeatedly(const struct zc_call* call, int times, unsigned seed)
{
    for (int i = 0; i < times; ++i) {
        /* run lives on this stack and is shared with the thread; the join below keeps it alive for
           as long as the thread can touch it. */
        struct zc_run run = {call, 0};
        pthread_t thread;
        if (pthread_create(&thread, NULL, zc_host_thread, &run) != 0) {
            fprintf(stderr, "cannot start host thread %d\n", i);
            return -1;
        }
        const double deadline = zc_seconds() + zc_first_call_seconds;
        while (atomic_load(&run.calls) == 0 && zc_seconds() < deadline)
            sched_yield();
        /* Then a varying moment: within a later call, between calls, or in the entry's own code. */
        seed = seed * 1103515245u + 12345u;
        /* The upper bits of the stepped seed, taken modulo 4096, give a spin of 0 to 4095 turns.
           volatile keeps the empty loop from being removed. */
        for (volatile unsigned spin = (seed >> 16) % 4096; spin > 0; --spin) {
        }
        /* Read before the cancel, so calls that finish after this point do not count; only a zero
           here marks a thread as stuck. */
        const long made = atomic_load(&run.calls);
        pthread_cancel(thread);
        void* result = NULL;
        pthread_join(thread, &result);
        if (made == 0) {
            fprintf(stderr, "host thread %d made no call within %.0f s\n", i, zc_first_call_seconds);
            return -1;
        }
        /* The join yields PTHREAD_CANCELED only when the cancellation is what ended the thread. */
        if (result != PTHREAD_CANCELED) {
            fprintf(stderr, "host thread %d was not cancelled\n", i);
            return -1;
        }
    }
    return 0;
}
