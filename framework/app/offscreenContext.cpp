/*
 * Makes the process's one OpenGL context with no display. open() takes the EGL steps in order
 * (surfaceless client extension, platform display, initialise, desktop OpenGL, a 2.1 compatibility
 * context with no configuration, made current) and returns why at the first step that fails.
 * ofOpenOffscreenContext runs it once and keeps that answer in OFFSCREEN: on failure it releases
 * whatever was made, on success it adds the close to the teardown. The close checks the display
 * first, so it does nothing when nothing is open.
 */
#include "app/offscreenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "app/glDriver.h"
#include "app/teardown.h"

// Threads: the context is current on the thread that opened it, and only that thread draws.

namespace {
struct {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  bool tried = false;
  std::string why;
} OFFSCREEN;

// Matches whole space-separated names only: looking for "EGL_X" in "EGL_X_Y EGL_X", the first hit
// is followed by '_' and is skipped, and the second one matches. A null list gives false.
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

std::string open() {
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    return "no OpenGL without a display: EGL has no surfaceless platform (install libegl-mesa0)";
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return "no OpenGL without a display: EGL cannot choose a platform";
  OFFSCREEN.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  // The display is cleared when initialising fails, so the close skips eglTerminate on a display
  // that was never initialised.
  if (OFFSCREEN.display == EGL_NO_DISPLAY || !eglInitialize(OFFSCREEN.display, nullptr, nullptr)) {
    OFFSCREEN.display = EGL_NO_DISPLAY;
    return "no OpenGL without a display: EGL found no Mesa driver to draw with";
  }
  if (!eglBindAPI(EGL_OPENGL_API)) return "no OpenGL without a display: EGL offers no desktop OpenGL";
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  // Surfaceless: no configuration and no surface; drawing goes to framebuffer objects.
  OFFSCREEN.context = eglCreateContext(OFFSCREEN.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (OFFSCREEN.context == EGL_NO_CONTEXT)
    return "no OpenGL without a display: EGL gave no compatibility-profile context";
  if (!eglMakeCurrent(OFFSCREEN.display, EGL_NO_SURFACE, EGL_NO_SURFACE, OFFSCREEN.context))
    return "no OpenGL without a display: EGL could not make the context current";
  ofKeepGlDriverMapped();
  return "";
}
}  // namespace

std::string ofOpenOffscreenContext() {
  if (!OFFSCREEN.tried) {
    OFFSCREEN.tried = true;
    OFFSCREEN.why = open();
    // A failure after initialising leaves the display open; closing here releases it before the
    // reason is kept.
    if (!OFFSCREEN.why.empty())
      ofCloseOffscreenContext();
    else
      ofAddTeardownStep(OF_TEARDOWN_CONTEXT, ofCloseOffscreenContext);
  }
  return OFFSCREEN.why;
}

void ofCloseOffscreenContext() {
  if (OFFSCREEN.display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(OFFSCREEN.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (OFFSCREEN.context != EGL_NO_CONTEXT) eglDestroyContext(OFFSCREEN.display, OFFSCREEN.context);
  eglTerminate(OFFSCREEN.display);
  OFFSCREEN.display = EGL_NO_DISPLAY;
  OFFSCREEN.context = EGL_NO_CONTEXT;
}
