#pragma once
// A private X display (Xvfb) for end-to-end tests: programs started on it see only their own
// windows, so screen grabs and xdotool input cannot mix with another test running alongside.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class XSession {
 public:
  explicit XSession(int width = 1000, int height = 1000) : width_(width), height_(height) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      const std::string fd = std::to_string(pipeFds[1]);
      const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    // Xvfb writes the number and the newline separately, and dies if the pipe is closed
    // before the newline arrives: read up to the newline.
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (!number.empty()) name_ = ":" + number;
    if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
  }

  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  ~XSession() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool ok() const { return display_ != nullptr; }
  // "DISPLAY=:N", for a child's environment.
  std::string environment() const { return "DISPLAY=" + name_; }

  // Runs xdotool with the given arguments on this display; true when it succeeded.
  bool xdotool(const std::string& arguments) const {
    const std::string command = "DISPLAY=" + name_ + " xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // The first mapped top-level window, or 0; waits up to timeout for one to appear.
  Window waitForWindow(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      Window found = 0;
      if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
          XWindowAttributes attributes;
          if (XGetWindowAttributes(display_, children[i], &attributes) &&
              attributes.map_state == IsViewable)
            found = children[i];
        }
        if (children) XFree(children);
      }
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

  // Waits up to timeout for the window's class and process (_NET_WM_PID): GLUT shows a window as
  // it makes it, and the program names it just after.
  void waitForIdentity(Window window, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while ((windowClass(window).first.empty() || cardinals(window, "_NET_WM_PID").empty()) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
  void requestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

  // The window's title (WM_NAME), "" when it has none.
  std::string title(Window window) const {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display_, window, &name) && name) text = name;
    if (name) XFree(name);
    return text;
  }

  // The window's title as UTF-8 (_NET_WM_NAME), "" when it has none.
  std::string utf8Title(Window window) const {
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
      text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
  }

  // A text property of X's own encodings (WM_NAME, WM_ICON_NAME) read as UTF-8, whatever its type
  // (STRING is Latin-1, COMPOUND_TEXT any script); "" when the window has none.
  std::string textProperty(Window window, Atom property) const {
    XTextProperty value{};
    std::string text;
    if (!XGetTextProperty(display_, window, &value, property)) return text;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display_, &value, &list, &count) >= Success && count > 0) text = list[0];
    if (list) XFreeStringList(list);
    XFree(value.value);
    return text;
  }

  // The window's class hint (WM_CLASS): its name and its class.
  std::pair<std::string, std::string> windowClass(Window window) const {
    XClassHint hint{};
    std::pair<std::string, std::string> names;
    if (XGetClassHint(display_, window, &hint)) {
      names = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    return names;
  }

  // A CARDINAL property of the window (_NET_WM_PID, _NET_WM_ICON), empty when it has none.
  std::vector<unsigned long> cardinals(Window window, const char* property) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
      const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
  }

  // The window's icon name (WM_ICON_NAME), "" when it has none.
  std::string iconName(Window window) const {
    char* name = nullptr;
    std::string text;
    if (XGetIconName(display_, window, &name) && name) text = name;
    if (name) XFree(name);
    return text;
  }

  // The window's size.
  std::pair<int, int> windowSize(Window window) const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.width, attributes.height};
  }

  // The window's top-left corner on the screen.
  std::pair<int, int> windowOrigin(Window window) const {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // The screen's pixels as RGB triples, top row first.
  std::vector<uint8_t> grab() const { return grab(0, 0, width_, height_); }

  // The pixels of a rectangle of the screen, as RGB triples, top row first.
  std::vector<uint8_t> grab(int left, int top, int width, int height) const {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, width, height,
                              AllPlanes, ZPixmap);
    if (!image) return rgb;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        out[0] = static_cast<uint8_t>((p & image->red_mask) >> 16);
        out[1] = static_cast<uint8_t>((p & image->green_mask) >> 8);
        out[2] = static_cast<uint8_t>(p & image->blue_mask);
      }
    XDestroyImage(image);
    return rgb;
  }

 private:
  int width_, height_;
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};
