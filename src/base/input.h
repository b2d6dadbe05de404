// The one event poll that every loop uses, with quit requests by signal folded in.
#pragma once

#include <SDL.h>

// Installs SIGINT and SIGTERM handlers that only note the request; call before SDL_Init,
// which then keeps them.
void install_quit_handlers();

// SDL_PollEvent, after turning a noted quit request into SDL_QUIT at the end of the queue.
int poll_event(SDL_Event *event);
