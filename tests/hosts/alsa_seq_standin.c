/* A stand-in for the ALSA sequencer calls that need a sequencer handle, preloaded into a host that
 * wants /dev/snd/seq where the machine has none (a container): the host's engine starts with a
 * sequencer that has no other clients, hears no event and swallows what it sends. The calls on info
 * records (the *_sizeof, *_get_* and *_set_* functions) stay libasound's own. Qtractor runs so on
 * JACK's dummy driver under Xvfb:
 *   LD_PRELOAD=build/native/tests/hosts/libalsa_seq_standin.so qtractor SESSION.qtr */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Every handle these functions receive is a StandinSeq made by snd_seq_open. */
typedef struct StandinSeq {
    int pipe[2]; /* the read end is the descriptor the host polls: it never becomes readable */
    /* Starts at 0 from calloc and counts up, so ports are numbered 0, 1, 2 in creation order, and
       deleted numbers are not reused. */
    int nextPort;
} StandinSeq;

/* Record sizes come from libasound itself, so the memsets below clear exactly one record of its
   layout. */
extern size_t snd_seq_queue_status_sizeof(void);
extern size_t snd_seq_queue_tempo_sizeof(void);

int snd_seq_open(void** handle, const char* name, int streams, int mode)
{
    (void)name, (void)streams, (void)mode;
    StandinSeq* seq = calloc(1, sizeof *seq);
    if (!seq)
        return -ENOMEM;
    if (pipe(seq->pipe) != 0) {
        free(seq);
        /* The errno from pipe is returned negated, matching how the other calls report errors. */
        return -errno;
    }
    /* Close-on-exec keeps processes started by the host from inheriting the pipe. */
    fcntl(seq->pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(seq->pipe[1], F_SETFD, FD_CLOEXEC);
    *handle = seq;
    return 0;
}

int snd_seq_close(void* handle)
{
    StandinSeq* seq = handle;
    close(seq->pipe[0]);
    close(seq->pipe[1]);
    free(seq);
    return 0;
}

int snd_seq_client_id(void* handle) { (void)handle; return 128; }
int snd_seq_set_client_name(void* handle, const char* name) { (void)handle, (void)name; return 0; }

int snd_seq_create_simple_port(void* handle, const char* name, unsigned caps, unsigned type)
{
    (void)name, (void)caps, (void)type;
    /* Returns the current number, then advances it for the next port. */
    return ((StandinSeq*)handle)->nextPort++;
}

int snd_seq_delete_simple_port(void* handle, int port) { (void)handle, (void)port; return 0; }
int snd_seq_get_port_info(void* handle, int port, void* info) { (void)handle, (void)port, (void)info; return 0; }
int snd_seq_set_port_info(void* handle, int port, void* info) { (void)handle, (void)port, (void)info; return 0; }
/* Lookups and enumerations of other clients and ports all answer -ENOENT, so the host sees a
   sequencer with nobody else on it. */
int snd_seq_get_any_client_info(void* handle, int client, void* info) { (void)handle, (void)client, (void)info; return -ENOENT; }
int snd_seq_get_any_port_info(void* handle, int client, int port, void* info) { (void)handle, (void)client, (void)port, (void)info; return -ENOENT; }
int snd_seq_query_next_client(void* handle, void* info) { (void)handle, (void)info; return -ENOENT; }
int snd_seq_query_next_port(void* handle, void* info) { (void)handle, (void)info; return -ENOENT; }
int snd_seq_query_port_subscribers(void* handle, void* subs) { (void)handle, (void)subs; return -ENOENT; }
/* Subscribing and unsubscribing succeed without effect. */
int snd_seq_subscribe_port(void* handle, void* sub) { (void)handle, (void)sub; return 0; }
int snd_seq_unsubscribe_port(void* handle, void* sub) { (void)handle, (void)sub; return 0; }

/* Every queue allocation gets number 0, and controlling, timing or tuning a queue does nothing. */
int snd_seq_alloc_queue(void* handle) { (void)handle; return 0; }
int snd_seq_free_queue(void* handle, int queue) { (void)handle, (void)queue; return 0; }
int snd_seq_set_queue_tempo(void* handle, int queue, void* tempo) { (void)handle, (void)queue, (void)tempo; return 0; }
int snd_seq_set_queue_timer(void* handle, int queue, void* timer) { (void)handle, (void)queue, (void)timer; return 0; }
int snd_seq_control_queue(void* handle, int queue, int type, int value, void* event)
{
    (void)handle, (void)queue, (void)type, (void)value, (void)event;
    return 0;
}

int snd_seq_get_queue_tempo(void* handle, int queue, void* tempo)
{
    (void)handle, (void)queue;
    /* Reads of queue tempo and status fill the caller's record with zeros. */
    memset(tempo, 0, snd_seq_queue_tempo_sizeof());
    return 0;
}

int snd_seq_get_queue_status(void* handle, int queue, void* status)
{
    (void)handle, (void)queue;
    memset(status, 0, snd_seq_queue_status_sizeof());
    return 0;
}

/* Reports exactly one descriptor: the pipe's read end. The write end stays open and is never
   written, so poll neither sees input nor reports end of file. */
int snd_seq_poll_descriptors_count(void* handle, short events) { (void)handle, (void)events; return 1; }

int snd_seq_poll_descriptors(void* handle, struct pollfd* fds, unsigned int space, short events)
{
    /* With no room, the call reports that no descriptors were filled. */
    if (space < 1)
        return 0;
    fds->fd = ((StandinSeq*)handle)->pipe[0];
    fds->events = events;
    fds->revents = 0;
    return 1;
}

/* No input ever arrives: the event pointer is cleared, and -EAGAIN says nothing is waiting. */
int snd_seq_event_input(void* handle, void** event) { (void)handle; *event = NULL; return -EAGAIN; }
int snd_seq_event_input_pending(void* handle, int fetch) { (void)handle, (void)fetch; return 0; }
/* Output is accepted and discarded, and flushing, dropping or removing events has nothing to act
   on. */
int snd_seq_event_output(void* handle, void* event) { (void)handle, (void)event; return 0; }
int snd_seq_event_output_direct(void* handle, void* event) { (void)handle, (void)event; return 0; }
int snd_seq_drain_output(void* handle) { (void)handle; return 0; }
int snd_seq_drop_input(void* handle) { (void)handle; return 0; }
int snd_seq_drop_output(void* handle) { (void)handle; return 0; }
int snd_seq_remove_events(void* handle, void* remove) { (void)handle, (void)remove; return 0; }
int snd_seq_free_event(void* event) { (void)event; return 0; }
