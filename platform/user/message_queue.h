// The thread's message queue and the one message pump under the main loop,
// every modal loop and the tests: Send calls a procedure at once, posted
// messages wait in order, then the quit message, then paints; only then
// does the pump present what was drawn and wait on the host.
#pragma once

#include <windows.h>

#include <cstdint>

namespace user {

struct Window;

LRESULT Send(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts ahead of everything queued: the next message taken.
void PostNext(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuit(int exitCode);

// The pump takes posted messages and input first, then the quit message,
// then paints; with nothing of those it presents what was drawn and takes
// the host's next event. Block waits for one; Poll answers false when the
// host has none either.
enum class PumpWait : uint8_t { Block, Poll };
bool TakeMessage(MSG* msg, PumpWait wait);
// GetMessageW's part: blocks; false for WM_QUIT.
bool NextMessage(MSG* msg);
// Handles what is queued and due (input, posted messages, paints) without
// waiting, until nothing is left; then presents. A WM_QUIT it meets stays
// posted. For tests and benchmarks.
void PumpUntilIdle();
// Whether PostQuitMessage was called and its WM_QUIT not yet taken.
bool QuitPosted(int* exitCode);

// Whether a key is down at the message being handled: the key state
// follows the key messages as they are taken from the queue.
bool KeyIsDown(int virtualKey);
// Empties the queue and forgets the key state (for Shutdown).
void ResetQueue();

}  // namespace user
