#pragma once
// Drawing with no display: the framework's EGL context and a framebuffer of the given size
// bound for drawing and reading, so that pixel tests run without an X server.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/offscreenContext.h"
#include "support/services.h"

class OffscreenTarget {
 public:
  // Opens the context and binds a width x height RGBA framebuffer with depth and stencil; on
  // failure, problem() says why.
  OffscreenTarget(int width, int height) {
    why = ofOpenOffscreenContext();
    if (!why.empty()) return;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) why = "framebuffer incomplete";
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width, height);
  }
  ~OffscreenTarget() {
    if (framebuffer) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &framebuffer);
      glDeleteRenderbuffers(2, buffers);
    }
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  const std::string& problem() const { return why; }

 private:
  std::string why;
  GLuint framebuffer = 0;
  GLuint buffers[2] = {};
};

// Ends the test when no context can be made: a failure in CI, else a skip.
#define REQUIRE_OFFSCREEN(target)                                                       \
  do {                                                                                  \
    if (!(target).problem().empty()) SERVICE_MISSING("no offscreen OpenGL context: " + (target).problem()); \
  } while (0)
