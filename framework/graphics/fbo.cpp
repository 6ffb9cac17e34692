// Offscreen drawing into a texture: an ofFbo owns an ofFboState holding the texture, a framebuffer
// with a depth-stencil renderbuffer, and what begin() saved. allocate() builds these; begin()
// records the outer framebuffer bindings, viewport, matrices and style before redirecting drawing,
// and end() puts them back. The drawing flag keeps begin() and end() paired and blocks
// reallocation in between. The Bound guard lends the framebuffer briefly to allocate(), clear()
// and readPixels(), then restores the caller's bindings.
#define GL_GLEXT_PROTOTYPES 1
#include "graphics/fbo.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "graphics/style.h"
#include "graphics/transform.h"
#include "utils/log.h"

// The buffer, and what begin() found, so that end() restores it however buffers nest.
struct ofFboState {
  // The outer fields are filled by begin() and read back by end(), so they only mean something
  // while drawing is true.
  ofTexture texture;
  GLuint framebuffer = 0;
  GLuint depth = 0;
  bool drawing = false;
  GLint outerDraw = 0, outerRead = 0;
  GLint outerViewport[4] = {};
  GLint outerMatrixMode = GL_MODELVIEW;
  GLfloat outerProjection[16] = {};
  GLfloat outerModelview[16] = {};

  ~ofFboState() { release(); }
  void release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (depth) glDeleteRenderbuffers(1, &depth);
    // Zeroed so that a second release() deletes nothing, and begin() and readPixels() see the
    // buffer as not allocated.
    framebuffer = depth = 0;
  }
};

namespace {
// Binds the buffer for drawing and reading for as long as the guard lives.
class Bound {
 public:
  // Draw and read bindings are saved separately because binding GL_FRAMEBUFFER sets both, and the
  // caller may have had them differ.
  explicit Bound(GLuint framebuffer) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  }
  ~Bound() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  }
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;

 private:
  GLint draw = 0, read = 0;
};
}  // namespace

ofFbo::ofFbo() : state(new ofFboState()) {}
ofFbo::~ofFbo() = default;
ofFbo::ofFbo(ofFbo&&) noexcept = default;
ofFbo& ofFbo::operator=(ofFbo&&) noexcept = default;

bool ofFbo::allocate(int width, int height) {
  ofFboState& s = *state;
  // Reallocating now would delete the framebuffer that drawing is going into.
  if (s.drawing) {
    ofLogMessage(OF_ERROR, "ofFbo: allocate: not while drawing into it");
    return false;
  }
  // The old names are deleted first, so allocating again replaces the buffer rather than keeping
  // the previous one alive.
  s.release();
  if (!s.texture.allocate(width, height)) return false;
  glGenFramebuffers(1, &s.framebuffer);
  glGenRenderbuffers(1, &s.depth);
  GLint renderbuffer = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, s.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
  Bound bound(s.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture.getId(), 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.depth);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return true;
  ofLogMessage(OF_ERROR, "ofFbo: allocate: OpenGL cannot draw into %d x %d pixels (status 0x%x)", width, height,
               status);
  // With the framebuffer names at 0 and a fresh texture, the fbo reads as not allocated.
  s.release();
  s.texture = ofTexture();
  return false;
}

void ofFbo::begin() {
  ofFboState& s = *state;
  if (!s.framebuffer || s.drawing) {
    ofLogMessage(OF_ERROR, "ofFbo: begin: %s", s.drawing ? "already drawing into it" : "not allocated");
    return;
  }
  // Everything end() restores is read before begin() changes any of it.
  s.drawing = true;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.outerDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.outerRead);
  glGetIntegerv(GL_VIEWPORT, s.outerViewport);
  glGetIntegerv(GL_MATRIX_MODE, &s.outerMatrixMode);
  glGetFloatv(GL_PROJECTION_MATRIX, s.outerProjection);
  glGetFloatv(GL_MODELVIEW_MATRIX, s.outerModelview);
  ofSaveStyle();
  glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
  const int w = s.texture.getWidth(), h = s.texture.getHeight();
  glViewport(0, 0, w, h);
  // The screen's projection, upside down in clip space: the top of the picture lands in row 0,
  // where the texture keeps its top row.
  ofApplyPixelProjection(w, h);
  // Worked through: the screen projection maps pixel y 0 to clip y +1, and the scale by -1 sends
  // it to -1, the framebuffer's bottom row, which is texture row 0.
  GLfloat projection[16];
  glMatrixMode(GL_PROJECTION);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glLoadIdentity();
  glScalef(1, -1, 1);
  glMultMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
}

void ofFbo::end() {
  ofFboState& s = *state;
  if (!s.drawing) {
    ofLogMessage(OF_ERROR, "ofFbo: end: begin was not called");
    return;
  }
  s.drawing = false;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(s.outerDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(s.outerRead));
  glViewport(s.outerViewport[0], s.outerViewport[1], s.outerViewport[2], s.outerViewport[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(s.outerProjection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.outerModelview);
  // The caller's matrix mode is restored last, after each matrix has been loaded in its own mode.
  glMatrixMode(static_cast<GLenum>(s.outerMatrixMode));
  ofRestoreStyle();
}

void ofFbo::clear(int r, int g, int b, int a) {
  const ofFboState& s = *state;
  if (!s.framebuffer) return;
  GLfloat outer[4];
  // The clear colour is saved and put back, so clearing this buffer does not change the colour the
  // screen clears with.
  glGetFloatv(GL_COLOR_CLEAR_VALUE, outer);
  Bound bound(s.framebuffer);
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glClearColor(outer[0], outer[1], outer[2], outer[3]);
}

const ofTexture& ofFbo::getTexture() const { return state->texture; }

void ofFbo::draw(float x, float y, float w, float h) const { state->texture.draw(x, y, w, h); }

std::vector<unsigned char> ofFbo::readPixels() const {
  const ofFboState& s = *state;
  if (!s.framebuffer) return {};
  const int w = s.texture.getWidth(), h = s.texture.getHeight();
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  Bound bound(s.framebuffer);
  // A pack alignment of 1 keeps rows of w*3 bytes unpadded: at width 5 a row is 15 bytes, where
  // the default alignment of 4 would pad it to 16.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // GL returns the framebuffer's bottom row first; because begin() drew upside down, that row is
  // the picture's top, as readPixels promises.
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPopClientAttrib();
  return rgb;
}

int ofFbo::getWidth() const { return state->texture.getWidth(); }

int ofFbo::getHeight() const { return state->texture.getHeight(); }
