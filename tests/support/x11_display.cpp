/*
 * Runs an Xvfb server for tests and drives the windows on a display as an Xlib client: it finds
 * them, reads their titles and pixels, and sends them synthetic input. Start lets Xvfb choose a
 * free display and report its number over a pipe. Client methods that are given a window work
 * inside an ErrorTrap, which syncs with the server and checks one global error code, so a vanished
 * window gives an empty result or false instead of ending the process. Connect installs the
 * handler that records the errors. Each new trap clears the shared code, so traps must follow one
 * another and not nest.
 */
#include "tests/support/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <set>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The error text in Start repeats this as 10 s; change both together.
constexpr std::chrono::seconds kServerStartTimeout{10};
constexpr std::chrono::seconds kServerStopTimeout{5};

// The code of the last X error since an ErrorTrap began; 0 for none. Xlib's
// own handler would end the process on the first error, and a window that
// another process destroys at any moment is an everyday error here.
int g_lastXError = 0;

// Xlib ignores the returned value. Of several errors the last one stays, which is enough because
// only zero or not zero is asked.
int RecordXError(Display*, XErrorEvent* event) {
  g_lastXError = event->error_code;
  return 0;
}

// Brackets requests whose errors are to be noticed: every request before
// it is finished first, every request inside it by Failed().
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    // Errors arrive some time after their requests. The sync brings in those of earlier requests,
    // so that clearing the code discards them and they are not blamed on this trap.
    XSync(display_, False);
    g_lastXError = 0;
  }
  // May be asked several times in one trap: the code is not cleared here, so an error once seen
  // keeps the answer true.
  bool Failed() {
    XSync(display_, False);
    return g_lastXError != 0;
  }

 private:
  Display* display_;
};

// One colour channel of a pixel, scaled to 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // An empty mask has no lowest bit, and the shift computed from it would be the full width of the
  // type, which is undefined.
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  unsigned long value = (pixel & mask) >> shift;
  // A five-bit channel with mask 0xF800 has shift 11 and maximum 31: the value 31 becomes 255, and
  // 16 becomes 16 * 255 / 31 = 131.
  return bits == 8 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value * 255 / ((1ul << bits) - 1));
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
  return environment;
}

// Lets a failing branch of Start set the reason and return null in one statement.
std::unique_ptr<XvfbServer> FailServer(std::string* error, std::string reason) {
  *error = std::move(reason);
  return nullptr;
}

}  // namespace

// ---- The server ----------------------------------------------------------

// The root window is larger than any device screen at the scales tested,
// and than the phone-sized windows the tests impose (720 x 1440 and
// 1440 x 720): a window must lie on the screen whole for its picture.
std::unique_ptr<XvfbServer> XvfbServer::Start(std::string* error) { return Start(1600, 1600, error); }

std::unique_ptr<XvfbServer> XvfbServer::Start(int width, int height, std::string* error) {
  std::string path = FindInPath("Xvfb");
  if (path.empty()) return FailServer(error, "Xvfb is not installed (Debian package xvfb)");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return FailServer(error, std::string("cannot make a pipe: ") + strerror(errno));
  SpawnOptions options;
  // Depth 24 gives each colour channel 8 bits, the case that Channel passes through without
  // scaling.
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // With -displayfd Xvfb picks a free display itself, so servers running side by side do not
  // collide. With -noreset it does not start afresh when its last client leaves.
  options.arguments = {"-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp", "-screen", "0",
                       screen};
  options.environment = CurrentEnvironment();
  options.captureStderr = false;  // its warnings are many, and nobody would read the pipe
  // The same descriptor number stands in the arguments, so it has to be open under this number in
  // Xvfb.
  options.passFd = fds[1];
  auto server = std::unique_ptr<XvfbServer>(new XvfbServer());
  server->process_ = ChildProcess::Spawn(path, options, error);
  // Once the parent's copy is closed, Xvfb holds the write end, and its death shows as an end of
  // file on the read end.
  close(fds[1]);
  if (!server->process_) {
    close(fds[0]);
    return nullptr;
  }

  // Xvfb writes the display number and a new line once it takes clients.
  std::string number;
  Clock::time_point deadline = Clock::now() + kServerStartTimeout;
  bool ended = false;
  while (number.empty() || number.back() != '\n') {
    // Rounded up: with 0.4 ms left poll still gets 1 ms, and the loop stops only when the deadline
    // has really passed.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd fd{fds[0], POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    char c;
    ssize_t got = read(fds[0], &c, 1);
    if (got == 1) number += c;
    if (got == 0) {
      ended = true;
      break;
    }
  }
  close(fds[0]);
  // A complete report has at least one digit and the new line.
  if (number.size() < 2 || number.back() != '\n') {
    // After an end of file the process is about to exit and gets up to a second, so that its
    // status can go into the message. After a timeout it is only asked, without waiting.
    std::optional<ExitStatus> status =
        server->process_->WaitForExit(std::chrono::milliseconds(ended ? 1000 : 0));
    return FailServer(error, "Xvfb reported no display " + (status ? "and ended with " + Describe(*status)
                                                                   : std::string("within 10 s")));
  }
  // The report "99" with its new line becomes the display name ":99".
  number.pop_back();
  server->display_ = ":" + number;
  return server;
}

XvfbServer::~XvfbServer() {
  if (process_ && process_->Signal(SIGTERM)) process_->WaitForExit(kServerStopTimeout);
  // The process's destructor kills a server that did not end.
}

// ---- The client ----------------------------------------------------------

struct X11Client::Impl {
  Display* display = nullptr;
  // The atoms are numbers given out by the server of this connection, so they are valid only
  // together with `display`.
  Atom protocols = 0;
  Atom deleteWindow = 0;
  Atom netWmName = 0;
  Atom utf8String = 0;
  std::set<XWindowId> own;       // windows this client made
  // Empty means not asked yet; afterwards it keeps the answer, so the server is queried once per
  // client.
  std::optional<bool> hasXTest;  // asked at the first synthetic input

  // Raises the window and gives it the input focus, for input that follows.
  bool FocusOn(XWindowId window);
};

bool X11Client::Impl::FocusOn(XWindowId window) {
  if (!hasXTest) {
    int event, error, major, minor;
    hasXTest = XTestQueryExtension(display, &event, &error, &major, &minor) == True;
  }
  if (!*hasXTest) return false;
  // Setting the focus on a window that is not viewable is an X error, so this gives false for an
  // unmapped window as well as for a destroyed one.
  ErrorTrap trap(display);
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  return !trap.Failed();
}

std::unique_ptr<X11Client> X11Client::Connect(const std::string& display, std::string* error) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) {
    *error = "cannot connect to the X display " + display;
    return nullptr;
  }
  // The handler belongs to the whole process, not to this connection. It has to be in place before
  // the first ErrorTrap, or an error would end the process.
  XSetErrorHandler(RecordXError);
  auto client = std::unique_ptr<X11Client>(new X11Client());
  client->impl_ = std::make_unique<Impl>();
  Impl& x = *client->impl_;
  x.display = connection;
  // False for only-if-exists creates a missing atom, so the later comparisons never work with
  // None.
  x.protocols = XInternAtom(connection, "WM_PROTOCOLS", False);
  x.deleteWindow = XInternAtom(connection, "WM_DELETE_WINDOW", False);
  x.netWmName = XInternAtom(connection, "_NET_WM_NAME", False);
  x.utf8String = XInternAtom(connection, "UTF8_STRING", False);
  return client;
}

X11Client::~X11Client() {
  // Closing the connection also makes the server destroy the windows from MapOwnWindow.
  if (impl_ && impl_->display) XCloseDisplay(impl_->display);
}

XWindowId X11Client::root() const { return DefaultRootWindow(impl_->display); }

std::vector<XWindowId> X11Client::FindWindowsByClass(std::string_view className) {
  std::vector<XWindowId> found;
  // A walk of the whole tree with an explicit stack, starting at the root. Windows at any depth
  // are found, since a window manager may have put a program's window inside a frame.
  std::vector<Window> pending{root()};
  while (!pending.empty()) {
    Window window = pending.back();
    pending.pop_back();
    // WM_CLASS holds an instance name and a class name; the second one is compared, exactly and
    // with case.
    if (auto names = WindowClass(window); names && names->second == className) found.push_back(window);
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    ErrorTrap trap(impl_->display);
    // A window may be destroyed between being listed and being asked. Its query then fails and
    // only its own subtree is left out.
    if (XQueryTree(impl_->display, window, &rootReturn, &parent, &children, &count) && !trap.Failed())
      pending.insert(pending.end(), children, children + count);
    if (children) XFree(children);
  }
  return found;
}

std::optional<std::pair<std::string, std::string>> X11Client::WindowClass(XWindowId window) {
  // Zeroed, so that the two name pointers can be tested for null below.
  XClassHint hint{};
  ErrorTrap trap(impl_->display);
  if (!XGetClassHint(impl_->display, window, &hint) || trap.Failed()) return std::nullopt;
  std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                            hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return names;
}

std::optional<std::string> X11Client::Title(XWindowId window) {
  Impl& x = *impl_;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ErrorTrap trap(x.display);
  // The length counts 32-bit units, so at most 4096 bytes of the title are read. False leaves the
  // property in place.
  int result = XGetWindowProperty(x.display, window, x.netWmName, 0, 1024, False, x.utf8String, &type,
                                  &format, &count, &after, &data);
  if (trap.Failed()) return std::nullopt;
  // A window without _NET_WM_NAME still gives Success, but with type None, so the type is what
  // tells. Such a window falls through to the older WM_NAME.
  if (result == Success && data && type == x.utf8String && format == 8) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  if (data) XFree(data);
  char* name = nullptr;
  // No name at all gives nullopt, which keeps a window without a title apart from one whose title
  // is empty.
  if (!XFetchName(x.display, window, &name) || trap.Failed()) return std::nullopt;
  std::string title = name ? name : "";
  if (name) XFree(name);
  return title;
}

std::optional<WindowGeometry> X11Client::Geometry(XWindowId window) {
  XWindowAttributes attributes;
  Window child;
  WindowGeometry geometry;
  ErrorTrap trap(impl_->display);
  // The window's own position is relative to its parent, which may be a window manager's frame.
  // Translating its corner (0, 0) to the root gives the place on the screen.
  if (!XGetWindowAttributes(impl_->display, window, &attributes) ||
      !XTranslateCoordinates(impl_->display, window, root(), 0, 0, &geometry.x, &geometry.y, &child) ||
      trap.Failed())
    return std::nullopt;
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  geometry.viewable = attributes.map_state == IsViewable;
  return geometry;
}

std::optional<Image> X11Client::Capture(XWindowId window) {
  XWindowAttributes attributes;
  ErrorTrap trap(impl_->display);
  if (!XGetWindowAttributes(impl_->display, window, &attributes) || trap.Failed()) return std::nullopt;
  if (attributes.map_state != IsViewable) return std::nullopt;  // an unmapped window has no contents
  // The server refuses this with an error when part of the window lies off the screen, and the
  // trap turns that into nullopt.
  XImage* image = XGetImage(impl_->display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (trap.Failed() || !image) {
    if (image) XDestroyImage(image);
    return std::nullopt;
  }
  Image out;
  out.width = attributes.width;
  out.height = attributes.height;
  out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      // Packs the channels as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456.
      out.pixels.push_back(Channel(pixel, image->red_mask) << 16 | Channel(pixel, image->green_mask) << 8 |
                           Channel(pixel, image->blue_mask));
    }
  XDestroyImage(image);
  return out;
}

bool X11Client::SendDeleteWindow(XWindowId window) {
  Impl& x = *impl_;
  Atom* protocols = nullptr;
  int count = 0;
  ErrorTrap trap(x.display);
  if (!XGetWMProtocols(x.display, window, &protocols, &count) || trap.Failed()) return false;
  // A window that does not list WM_DELETE_WINDOW has not agreed to handle the message, so the
  // method gives false instead of sending it.
  bool takesDelete = std::find(protocols, protocols + count, x.deleteWindow) != protocols + count;
  if (protocols) XFree(protocols);
  if (!takesDelete) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x.protocols;
  // Format 32 makes the payload an array of longs, which is why the values go into data.l.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(x.deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. True means that
  // it was sent, not that the window has closed.
  return XSendEvent(x.display, window, False, NoEventMask, &event) && !trap.Failed();
}

bool X11Client::ImposeGeometry(XWindowId window, int width, int height) {
  ErrorTrap trap(impl_->display);
  // Also moves the window to the root's corner, so that it lies on the screen whole if it is no
  // larger than the root. Under a window manager the request may be redirected, and success then
  // says only that no error came back.
  XMoveResizeWindow(impl_->display, window, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  return !trap.Failed();
}

bool X11Client::DestroyWindow(XWindowId window) {
  ErrorTrap trap(impl_->display);
  // The server removes the window without asking its owner, unlike SendDeleteWindow, which leaves
  // the closing to the program.
  XDestroyWindow(impl_->display, window);
  return !trap.Failed();
}

namespace {

// The keycode of a keysym named as in <X11/keysymdef.h>; 0 when no key of
// the keyboard has it.
KeyCode KeyOf(Display* display, std::string_view keysymName) {
  KeySym keysym = XStringToKeysym(std::string(keysymName).c_str());
  // The keycode names a physical key, whatever its shift level: "A" and "a" give the same one on a
  // usual layout. A character that needs Shift therefore takes PressShiftedKey.
  return keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
}

}  // namespace

bool X11Client::PressKey(XWindowId window, std::string_view keysymName) {
  Display* display = impl_->display;
  KeyCode key = KeyOf(display, keysymName);
  // The key is looked up first, so an unknown name gives false without touching the focus. XTest
  // input goes to whatever has the focus, hence FocusOn before the events.
  if (!key || !impl_->FocusOn(window)) return false;
  ErrorTrap trap(display);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XSync(display, False);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  // The sync inside Failed also makes sure the server has handled the release before the method
  // returns.
  return !trap.Failed();
}

// The server keeps the key down after this returns, so a call with `down` true needs a later one
// with false; until then other input sees the key as held.
bool X11Client::HoldKey(XWindowId window, std::string_view keysymName, bool down) {
  Display* display = impl_->display;
  KeyCode key = KeyOf(display, keysymName);
  if (!key || !impl_->FocusOn(window)) return false;
  ErrorTrap trap(display);
  XTestFakeKeyEvent(display, key, down ? True : False, CurrentTime);
  XSync(display, False);
  return !trap.Failed();
}

bool X11Client::PressShiftedKey(XWindowId window, std::string_view keysymName) {
  Display* display = impl_->display;
  KeyCode shift = KeyOf(display, "Shift_L");
  KeyCode key = KeyOf(display, keysymName);
  // Both keys are checked before anything is sent, so a missing one cannot leave Shift held down.
  if (!shift || !key || !impl_->FocusOn(window)) return false;
  ErrorTrap trap(display);
  // The order matters: Shift goes down before the key and up after it, so both events of the key
  // carry the Shift state.
  XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XSync(display, False);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XSync(display, False);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XSync(display, False);
  XTestFakeKeyEvent(display, shift, False, CurrentTime);
  return !trap.Failed();
}

bool X11Client::Click(XWindowId window, int x, int y) {
  Display* display = impl_->display;
  // XTest moves the pointer in root coordinates. For a window at (100, 50) the point (10, 20) in
  // it becomes (110, 70).
  std::optional<WindowGeometry> where = Geometry(window);
  // FocusOn also raises the window; a button event goes to the window under the pointer, which
  // could otherwise be one that covers it.
  if (!where || !impl_->FocusOn(window)) return false;
  ErrorTrap trap(display);
  XTestFakeMotionEvent(display, DefaultScreen(display), where->x + x, where->y + y, CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, Button1, True, CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, Button1, False, CurrentTime);
  return !trap.Failed();
}

bool X11Client::MovePointer(XWindowId window, int x, int y) {
  Display* display = impl_->display;
  std::optional<WindowGeometry> where = Geometry(window);
  if (!where || !impl_->FocusOn(window)) return false;
  ErrorTrap trap(display);
  // The pointer stays where it is put, and no button is pressed. The window is raised first, as
  // for Click, so that it is the one to see the motion.
  XTestFakeMotionEvent(display, DefaultScreen(display), where->x + x, where->y + y, CurrentTime);
  return !trap.Failed();
}

bool X11Client::WindowManagerRuns() {
  XWindowAttributes attributes;
  ErrorTrap trap(impl_->display);
  // The server lets one client at a time select SubstructureRedirect on the root, and window
  // managers do. The field joins the masks of all clients, so another client's selection shows
  // here.
  return XGetWindowAttributes(impl_->display, root(), &attributes) && !trap.Failed() &&
         (attributes.all_event_masks & SubstructureRedirectMask);
}

std::vector<XWindowId> X11Client::StackingOrder() {
  Window rootReturn, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<XWindowId> order;
  ErrorTrap trap(impl_->display);
  // XQueryTree lists children from the bottom to the top, so the last entry is the topmost window.
  // These are direct children of the root, which may be frames. A failed query gives an empty
  // list.
  if (XQueryTree(impl_->display, root(), &rootReturn, &parent, &children, &count) && !trap.Failed())
    order.assign(children, children + count);
  if (children) XFree(children);
  return order;
}

std::optional<XWindowId> X11Client::MapOwnWindow(const WindowGeometry& where) {
  Display* display = impl_->display;
  constexpr unsigned long kGreen = 0x00FF00;  // any colour: nothing looks at its pixels
  ErrorTrap trap(display);
  Window window = XCreateSimpleWindow(display, root(), where.x, where.y, static_cast<unsigned>(where.width),
                                      static_cast<unsigned>(where.height), 0, kGreen, kGreen);
  XMapRaised(display, window);
  // The creation and the mapping are checked together, since the sync here waits for both.
  if (trap.Failed()) return std::nullopt;
  // Recorded so that TakeCreatedWindows can leave this window out when its CreateNotify comes up.
  impl_->own.insert(window);
  return window;
}

void X11Client::WatchCreatedWindows() {
  // Reports direct children of the root only; windows created deeper in the tree give no event
  // here. WatchCreatedWindows has to run before the windows that TakeCreatedWindows is to report
  // are made.
  XSelectInput(impl_->display, root(), SubstructureNotifyMask);
  XSync(impl_->display, True);  // what happened before does not count
}

std::vector<XWindowId> X11Client::TakeCreatedWindows() {
  std::vector<XWindowId> created;
  // Brings the events of everything the server has handled so far into the local queue, so the
  // loop below does not miss a window already created.
  XSync(impl_->display, False);
  while (XPending(impl_->display)) {
    XEvent event;
    XNextEvent(impl_->display, &event);
    // The loop empties the queue: events of other types are dropped, and a second call reports
    // only windows created since this one. A reported window may already be gone.
    if (event.type == CreateNotify && !impl_->own.count(event.xcreatewindow.window))
      created.push_back(event.xcreatewindow.window);
  }
  return created;
}

}  // namespace testing_support
