// The compositor's text input (zwp_text_input_v3) on the Wayland screen:
// the input method, and on a phone the on-screen keyboard, runs while an
// edit has the focus. It is enabled when the program asks for it and the
// text input's focus is on our surface, told where the field stands;
// what the input method composes comes as Composition events, what it
// commits as Text, each time its done event applies them.
//
// Typed keys still type through the keymap (SeatInput) while it runs,
// and that gives no text twice: a key the input method takes (a grab of
// the keyboard) never reaches our wl_keyboard, and comes back, if at all,
// as its commit; a key it lets through, or forwards through a virtual
// keyboard, comes only as a key. On a compositor without text input the
// keys are the only way text comes.
//
// The requests go out through `send`, which Attach points at the
// compositor's object; the listeners touch no proxy of their own, so a
// test feeds them a table of calls and reads the requests and events.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "gdi/rect.h"
#include "host/screen.h"
#include "host/wayland/surface_scale.h"
#include "host/window_layout.h"
#include "text-input-unstable-v3-client-protocol.h"

namespace host {

// A request to the compositor's text input object.
struct TextInputRequest {
  enum Kind : uint8_t { Enable, Disable, SetContentType, SetCursorRectangle, Commit } kind;
  // The cursor rectangle, in surface coordinates.
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TextInputRequest&) const = default;
};

class TextInput {
 public:
  // The events go into `events`, the seat's queue, in order with the keys.
  explicit TextInput(std::deque<Event>& events) : events_(events) {}
  ~TextInput() { Release(); }
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // The compositor's manager and seat, as they come and go; the text
  // input object exists while both do. Release drops them all, before the
  // display goes.
  void SetManager(zwp_text_input_manager_v3* manager);
  void SetSeat(wl_seat* seat);
  void Release();
  // Our window's surface: the text input's focus is ours when it enters it.
  void SetSurface(wl_surface* surface) { surface_ = surface; }

  // The program's side: an edit has the focus (on) or none has.
  void SetEnabled(bool on);
  // The field in device pixels, put on the surface through the layout.
  void SetArea(const gdi::Rect& area);
  // Drops the input method's composition and keeps the text input on.
  void CancelComposition();
  // Where the device screen stands on the buffer, and the buffer's scale.
  void SetLayout(const WindowLayout& layout, SurfaceScale bufferScale);

  // Where the requests go: the compositor's object once attached.
  std::function<void(const TextInputRequest&)> send;

  static const zwp_text_input_v3_listener kListener;

 private:
  // The input method's state that the next done applies.
  struct Pending {
    std::string preedit;  // UTF-8
    int32_t cursorBegin = 0, cursorEnd = 0;
    std::string commit;
    uint32_t deleteBefore = 0, deleteAfter = 0;
  };

  void Attach(zwp_text_input_v3* object);
  void Send(TextInputRequest::Kind kind) { Send(TextInputRequest{kind}); }
  void Send(const TextInputRequest& request);
  void Commit();
  // Enable with the whole state, as every enable resets it.
  void SendEnable();
  void SendCursorRectangle();
  void SendDisable();
  // The program's composition as the input method's preedit now stands.
  void ShowComposition(const std::string& preedit, int32_t begin, int32_t end);
  void ClearComposition();
  void PushKey(uint32_t virtualKey);
  void Apply(uint32_t serial);

  static void Enter(void* data, zwp_text_input_v3* object, wl_surface* surface);
  static void Leave(void* data, zwp_text_input_v3* object, wl_surface* surface);
  static void PreeditString(void* data, zwp_text_input_v3* object, const char* text, int32_t cursorBegin,
                            int32_t cursorEnd);
  static void CommitString(void* data, zwp_text_input_v3* object, const char* text);
  static void DeleteSurroundingText(void* data, zwp_text_input_v3* object, uint32_t beforeLength,
                                    uint32_t afterLength);
  static void Done(void* data, zwp_text_input_v3* object, uint32_t serial);

  std::deque<Event>& events_;
  zwp_text_input_manager_v3* manager_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwp_text_input_v3* object_ = nullptr;
  wl_surface* surface_ = nullptr;

  bool wanted_ = false;   // an edit has the focus
  bool focused_ = false;  // the text input's focus is on our surface
  bool enabled_ = false;  // enabled and committed, not disabled since
  gdi::Rect area_;        // device pixels; empty until the program says
  WindowLayout layout_;
  SurfaceScale bufferScale_;
  // The commits sent on this object, which the done events count, and
  // the count at the last enable: a done below it was sent before the
  // compositor saw that enable, for a composition dropped since.
  uint32_t commits_ = 0;
  uint32_t enableCommit_ = 0;
  Pending pending_;
  bool composing_ = false;  // the program shows a composition of ours
};

}  // namespace host
