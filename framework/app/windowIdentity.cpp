#include "app/windowIdentity.h"

#include <unistd.h>

#include <cctype>
#include <climits>

#include "app/appIcon.h"
#include "app/x11Window.h"
#include "utils/appName.h"
#include "utils/log.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Threads: the main thread only (the window's).

namespace {
struct {
  Display* display = nullptr;
  Window window = 0;
  // width, height, then the pixels: _NET_WM_ICON's layout, in longs as Xlib wants format 32.
  std::vector<unsigned long> icon;
} IDENTITY;

void sendIcon() {
  if (!IDENTITY.display || IDENTITY.icon.empty()) return;
  XChangeProperty(IDENTITY.display, IDENTITY.window, XInternAtom(IDENTITY.display, "_NET_WM_ICON", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(IDENTITY.icon.data()),
                  static_cast<int>(IDENTITY.icon.size()));
  XFlush(IDENTITY.display);
}
}  // namespace

void ofSetAppIcon(int width, int height, const std::vector<uint32_t>& argb) {
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024 ||
      argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    ofLogMessage(OF_ERROR, "ofSetAppIcon: %d x %d pixels expected, %zu given", width, height, argb.size());
    return;
  }
  IDENTITY.icon.assign({static_cast<unsigned long>(width), static_cast<unsigned long>(height)});
  IDENTITY.icon.insert(IDENTITY.icon.end(), argb.begin(), argb.end());
  sendIcon();
}

void ofIdentifyWindow(_XDisplay* display, unsigned long window) {
  if (!display || !window) return;
  IDENTITY.display = display;
  IDENTITY.window = window;
  // The class is the name with a capital, as desktop files and window rules expect.
  std::string name = ofGetAppName(), className = name;
  if (!className.empty()) className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
  XClassHint hint;
  hint.res_name = &name[0];
  hint.res_class = &className[0];
  XSetClassHint(display, window, &hint);
  // A process id means something only with the machine it runs on.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty machine;
    char* hostName = host;
    if (XStringListToTextProperty(&hostName, 1, &machine)) {
      XSetWMClientMachine(display, window, &machine);
      XFree(machine.value);
    }
  }
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  sendIcon();
  XFlush(display);
}

void ofIdentifyWindowTitle(const std::string& title) {
  if (!IDENTITY.display) return;
  // Window managers read _NET_WM_NAME first, as UTF-8. The older WM_NAME (which GLUT writes with
  // the title's bytes as they are) and WM_ICON_NAME hold X's own encodings: Latin-1 where the
  // title fits in it, else compound text, so that a reader of those sees the title as written.
  // _NET_WM_NAME goes last: a client that sees the new title there finds the others done.
  ofX11SetTextProperty(IDENTITY.display, IDENTITY.window, XA_WM_NAME, title);
  ofX11SetTextProperty(IDENTITY.display, IDENTITY.window, XA_WM_ICON_NAME, title);
  ofX11SetUtf8Property(IDENTITY.display, IDENTITY.window, "_NET_WM_ICON_NAME", title);
  ofX11SetUtf8Property(IDENTITY.display, IDENTITY.window, "_NET_WM_NAME", title);
  XFlush(IDENTITY.display);
}
