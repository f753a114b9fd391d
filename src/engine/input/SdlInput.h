#pragma once

// The bridge from the SDL window back end to engine::Input and engine::Screen. The back end owns
// SDL and the event loop; it passes every polled event here (as `const SDL_Event*`), so that this
// header needs no SDL include.
namespace engine::sdlinput {

// Opens the game-controller subsystem (with SDL's controller database) once a window exists, and
// takes the display's dpi; connected controllers then arrive as device-added events. False when
// SDL refuses. engine::Input does this by itself when the renderer runs an SDL window.
bool InitControllers();
// Translates one event: keys (TV remotes included: arrows, enter, AC Back as Escape, menu), mouse,
// fingers, controllers and their hot-plug, window size, focus and minimising. Answers whether it was an input
// or window event this bridge used.
bool HandleEvent(const void* sdlEvent);
// Whether the window is minimised (or the system sent the app to the background): minimising
// raises Engine::NotifyPause(true) once, restoring Engine::NotifyPause(false); the system's
// low-memory notice raises Engine::NotifyLowMemory.
bool InBackground();
// A window minimised or restored, delivered as the window back end delivers the events it polls
// (through the renderer's native events when a renderer runs, else straight to this bridge): for
// sessions with no desktop to minimise them, such as the journeys' `window minimise`.
void DeliverWindowEvent(bool minimised);
// Closes the controllers opened by this bridge.
void Shutdown();
// Polls SDL's queue and translates every event; for runs without a window, where nothing else
// polls (tests drive SDL's virtual joysticks this way). Answers how many events it used.
int PumpEvents();

}  // namespace engine::sdlinput
