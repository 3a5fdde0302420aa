// Stands in for the ALSA sequencer on a machine without sound devices, for a program that will not start
// without one (a DAW whose MIDI engine is part of its session): opening succeeds with a client that has
// no other clients to see, no events to read and a queue that never runs. Only the calls that take the
// sequencer's handle are replaced; the info records stay the real library's. Used as LD_PRELOAD.
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct _snd_seq snd_seq_t;
typedef struct { int pipe[2]; int nextPort; } FakeSequencer;
#define FAKE(h) ((FakeSequencer*) (h))
#define NOTHING_TO_DO(name, ...) int name (snd_seq_t* seq, ##__VA_ARGS__) { (void) seq; return 0; }
#define NOT_FOUND(name, ...) int name (snd_seq_t* seq, ##__VA_ARGS__) { (void) seq; return -ENOENT; }

int snd_seq_open (snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void) name; (void) streams; (void) mode;
    FakeSequencer* seq = calloc (1, sizeof (FakeSequencer));
    if (seq == NULL || pipe (seq->pipe) != 0)
        return -ENOMEM;
    *handle = (snd_seq_t*) seq;
    return 0;
}

int snd_seq_close (snd_seq_t* seq)
{
    close (FAKE (seq)->pipe[0]);
    close (FAKE (seq)->pipe[1]);
    free (seq);
    return 0;
}

int snd_seq_client_id (snd_seq_t* seq) { (void) seq; return 128; }
int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    (void) name; (void) caps; (void) type;
    return FAKE (seq)->nextPort++;
}
int snd_seq_poll_descriptors_count (snd_seq_t* seq, short events) { (void) seq; (void) events; return 1; }
int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* fds, unsigned int space, short events)
{
    if (space < 1)
        return 0;
    fds[0].fd = FAKE (seq)->pipe[0];   // never written: nothing ever arrives
    fds[0].events = events & POLLIN;
    fds[0].revents = 0;
    return 1;
}
int snd_seq_event_input (snd_seq_t* seq, void** event) { (void) seq; *event = NULL; return -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t* seq, int fetch) { (void) seq; (void) fetch; return 0; }
int snd_seq_event_output (snd_seq_t* seq, void* event) { (void) seq; (void) event; return 0; }
int snd_seq_event_output_direct (snd_seq_t* seq, void* event) { (void) seq; (void) event; return 0; }
int snd_seq_free_event (void* event) { (void) event; return 0; }

NOTHING_TO_DO (snd_seq_set_client_name, const char* name)
NOTHING_TO_DO (snd_seq_alloc_queue)
NOTHING_TO_DO (snd_seq_free_queue, int queue)
NOTHING_TO_DO (snd_seq_control_queue, int queue, int type, int value, void* event)
NOTHING_TO_DO (snd_seq_delete_simple_port, int port)
NOTHING_TO_DO (snd_seq_drain_output)
NOTHING_TO_DO (snd_seq_drop_input)
NOTHING_TO_DO (snd_seq_drop_output)
NOTHING_TO_DO (snd_seq_get_queue_status, int queue, void* status)
NOTHING_TO_DO (snd_seq_get_queue_tempo, int queue, void* tempo)
NOTHING_TO_DO (snd_seq_set_queue_tempo, int queue, void* tempo)
NOTHING_TO_DO (snd_seq_set_queue_timer, int queue, void* timer)
NOTHING_TO_DO (snd_seq_remove_events, void* condition)
NOTHING_TO_DO (snd_seq_set_port_info, int port, void* info)
NOTHING_TO_DO (snd_seq_subscribe_port, void* subscription)
NOTHING_TO_DO (snd_seq_unsubscribe_port, void* subscription)
NOT_FOUND (snd_seq_get_any_client_info, int client, void* info)
NOT_FOUND (snd_seq_get_any_port_info, int client, int port, void* info)
NOTHING_TO_DO (snd_seq_get_port_info, int port, void* info)   // its own port: the caller's zeroed record stays as it is
NOT_FOUND (snd_seq_query_next_client, void* info)
NOT_FOUND (snd_seq_query_next_port, void* info)
NOT_FOUND (snd_seq_query_port_subscribers, void* subscription)
