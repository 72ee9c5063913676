// See x_display.h.
#include "tests/support/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/wait_bound.h"

namespace testing_support {

// Runs an Xvfb server and observes it as one more X client beside the program under test. The
// constructor starts the server, polls a file for the display number the server wrote, and
// connects to that number; it either leaves a connected display or throws. The window listing and
// the close request go through that one connection, and waiting for a window is the listing
// repeated. The destructor closes the connection first and stops the server after it.
struct XDisplay::Connection {
  ::Display* display = nullptr;
  ~Connection() {
    if (display != nullptr) ::XCloseDisplay(display);
  }
};

namespace {

using namespace std::chrono_literals;

// One property of a window as raw items (the caller knows their type), empty when it has none.
template <typename Item>
std::vector<Item> Property(::Display* display, ::Window window, const char* name, ::Atom type) {
  ::Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  const ::Atom property = ::XInternAtom(display, name, False);
  std::vector<Item> items;
  // The length of 1024 counts 32-bit units, so at most 4096 bytes of a title are read. A property
  // of another type gives a count of 0 and thus no items. For 32-bit properties Xlib hands out an
  // array of long, also where long is 64 bits wide, so atoms are read with Item = long.
  if (::XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format, &count, &left,
                           &data) == Success &&
      data != nullptr) {
    const auto* first = reinterpret_cast<const Item*>(data);
    items.assign(first, first + count);
  }
  // Xlib can allocate data even when it holds no items, so it is freed whatever the count was.
  if (data != nullptr) ::XFree(data);
  return items;
}

}  // namespace

XDisplay::XDisplay(const std::vector<std::string>& screens) : connection_(std::make_unique<Connection>()) {
  // -displayfd: the server picks a free display number and writes it once it accepts clients.
  const auto number_file = dir_.path() / "display";
  // Descriptor 1 is standard output, so the server's output has to land in number_file, where the
  // loop below looks for the number.
  std::vector<std::string> argv{XVFB_EXECUTABLE, "-displayfd", "1", "-nolisten", "tcp"};
  if (screens.size() > 1) argv.emplace_back("+xinerama");
  for (std::size_t i = 0; i < screens.size(); ++i) {
    argv.insert(argv.end(), {"-screen", std::to_string(i), screens[i]});
  }
  server_ = std::make_unique<ProgramProcess>(argv, dir_.path(), std::vector<std::string>{}, number_file);
  const auto end = std::chrono::steady_clock::now() + kWaitBound;
  while (number_ < 0 && std::chrono::steady_clock::now() < end) {
    std::ifstream in(number_file);
    // A failed read can store 0, which would pass for display :0, so the number goes back to -1.
    if (!(in >> number_)) number_ = -1;
    if (number_ < 0) {
      // A server that has already ended will write no number, so the wait stops here instead of
      // running to the full bound.
      if (server_->WaitFor(0ms)) break;
      std::this_thread::sleep_for(50ms);
    }
  }
  if (number_ < 0) throw std::runtime_error("Xvfb did not start");
  // A window can go between listing it and reading it (a box closing): the call then fails, which
  // the readers check, rather than Xlib's default handler ending the test.
  ::XSetErrorHandler([](::Display*, ::XErrorEvent*) { return 0; });
  connection_->display = ::XOpenDisplay((":" + std::to_string(number_)).c_str());
  if (connection_->display == nullptr) throw std::runtime_error("cannot connect to Xvfb");
}

XDisplay::~XDisplay() {
  // The connection has to close while the server still runs: Xlib's default reaction to a lost
  // connection is to end the process.
  connection_.reset();
  server_->Signal(SIGTERM);
  server_->WaitFor(5s);
}

std::vector<std::string> XDisplay::Environment() const {
  return {"DISPLAY=:" + std::to_string(number_), "QT_QPA_PLATFORM=xcb"};
}

std::vector<XDisplay::Window> XDisplay::ShowingWindows() const {
  ::Display* display = connection_->display;
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> windows;
  // Only direct children of the root are looked at. Nothing here starts a window manager, which
  // could put frames around the windows.
  if (::XQueryTree(display, ::XDefaultRootWindow(display), &root, &parent, &children, &count) == 0) return windows;
  const ::Atom utf8 = ::XInternAtom(display, "UTF8_STRING", False);
  const ::Atom dialog_type = ::XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  for (unsigned int i = 0; i < count; ++i) {
    ::XWindowAttributes attributes{};
    if (::XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
      continue;
    }
    const auto title = Property<char>(display, children[i], "_NET_WM_NAME", utf8);
    const auto types = Property<long>(display, children[i], "_NET_WM_WINDOW_TYPE", XA_ATOM);
    bool dialog = false;
    // The property may list several types, and one match is enough.
    for (long type : types) dialog = dialog || static_cast<::Atom>(type) == dialog_type;
    windows.push_back(
        {children[i], std::string(title.begin(), title.end()), dialog, attributes.x, attributes.y});
  }
  if (children != nullptr) ::XFree(children);
  return windows;
}

std::optional<XDisplay::Window> XDisplay::WaitForWindow(const std::string& title,
                                                        std::chrono::milliseconds limit) const {
  // The windows are listed at least once, even with a limit of zero.
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    for (const auto& window : ShowingWindows()) {
      if (window.title == title) return window;
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

void XDisplay::RequestClose(const Window& window) const {
  ::Display* display = connection_->display;
  ::XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.id;
  event.xclient.message_type = ::XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 makes the receiver read the data as longs: the protocol atom first, then the time.
  // With an empty event mask the event goes to the client that created the window, and the flush
  // sends it without waiting for a reply.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(::XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  ::XSendEvent(display, window.id, False, NoEventMask, &event);
  ::XFlush(display);
}

}  // namespace testing_support
