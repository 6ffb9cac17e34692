#include "app/x11Window.h"

#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Threads: the main thread only (the window's); the error handler runs on it too, inside Xlib.

namespace {
// The window watched for destruction, and the X error handler before ours.
struct {
  Display* display = nullptr;
  XID window = 0;
  bool gone = false;
  int (*previousErrorHandler)(Display*, XErrorEvent*) = nullptr;
} X11;

// A window destroyed by another X client (the equivalent of a destroy message) shows up only as
// X errors on the next drawing or query; Xlib's own handler would end the process with status
// 1. Mark it instead: exit must not be called from in here (Xlib is in the middle of a reply,
// and closing the display from inside it hangs), so the window ends the process later.
int handleXError(Display* display, XErrorEvent* error) {
  const bool windowGone = display == X11.display && error->resourceid == X11.window &&
                          (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (!windowGone) return X11.previousErrorHandler ? X11.previousErrorHandler(display, error) : 0;
  X11.gone = true;
  return 0;
}

// The value of a root or window property of the given type, or an empty list; errors (a window
// that no longer exists) read as no value.
std::vector<unsigned long> readProperty(Display* display, XID window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  XSync(display, False);
  int (*handler)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data && actualType == type && format == 32) {
    const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  XSync(display, False);
  XSetErrorHandler(handler);
  return values;
}
}  // namespace

void ofX11SetUtf8Property(_XDisplay* display, unsigned long window, const char* property, const std::string& text) {
  XChangeProperty(display, window, XInternAtom(display, property, False), XInternAtom(display, "UTF8_STRING", False),
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

void ofX11SetTextProperty(_XDisplay* display, unsigned long window, unsigned long property, const std::string& text) {
  char* list[] = {const_cast<char*>(text.c_str())};
  XTextProperty value{};
  // Compound text holds what Latin-1 does not only where the process's locale can say it (X's
  // converters follow the C library's locale); otherwise Latin-1, '?' for what it lacks, and
  // _NET_WM_NAME has the title whole.
  const int missing = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &value);
  if (missing != Success) {
    if (missing > 0) XFree(value.value);
    value = XTextProperty{};
    if (Xutf8TextListToTextProperty(display, list, 1, XStringStyle, &value) < Success) return;
  }
  XSetTextProperty(display, window, &value, property);
  XFree(value.value);
}

// A window manager names a live check window of its own on the root window, and lists the
// full-screen state among those it supports.
bool ofX11OffersFullScreen(_XDisplay* display) {
  const XID root = DefaultRootWindow(display);
  const auto check = readProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty()) return false;
  const auto self = readProperty(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (self.empty() || self[0] != check[0]) return false;
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  for (unsigned long atom : readProperty(display, root, "_NET_SUPPORTED", XA_ATOM))
    if (atom == fullScreen) return true;
  return false;
}

void ofX11WatchForDestruction(_XDisplay* display, unsigned long window) {
  X11.display = display;
  X11.window = window;
  if (!X11.previousErrorHandler) X11.previousErrorHandler = XSetErrorHandler(handleXError);
}

bool ofX11WindowGone() { return X11.gone; }
