#pragma once
// An auto-reset event behind an opaque handle: made unsignalled, signalled
// by one thread, waited on by another. A signal that comes before the wait
// is kept, so the waiter cannot miss it; a wait that sees the signal takes
// it (the event is unsignalled again). Several signals before one wait count
// as one. Time-outs run on the monotonic clock, so a change of the wall
// clock neither shortens nor stretches a wait.
namespace ostrel::autoevent {

struct Event;
using Handle = Event*;

// A new unsignalled event; null when it cannot be made.
Handle create();
// Signals the event: the one waiter wakes, or the next wait returns at once.
// False for a null handle.
bool signal(Handle event);
// Waits at most timeoutMs (negative: without limit). True when the event was
// signalled (and is reset by this wait), false after the time-out or for a
// null handle.
bool wait(Handle event, int timeoutMs);
// Frees the event; null is ignored. No thread may still wait on it.
void close(Handle event);

}  // namespace ostrel::autoevent
