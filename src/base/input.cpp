// Quit requests by signal. SDL 1.2's own handlers push SDL_QUIT from inside the signal
// handler, taking the queue's lock there, which deadlocks when the signal lands inside a
// poll; these only set a flag that the next poll turns into the same event.
#include "base/input.h"

#include <csignal>

#include "base/state.h"

namespace {

void note_quit_request(int) { quit_requested = 1; }

}  // namespace

void install_quit_handlers()
{
    struct sigaction action = {};
    action.sa_handler = note_quit_request;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int poll_event(SDL_Event *event)
{
    if (quit_requested) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        // A full queue keeps the request for the next poll.
        if (SDL_PushEvent(&quit) == 0)
            quit_requested = 0;
    }
    return SDL_PollEvent(event);
}
