#pragma once
// An RGBA picture held by OpenGL, drawn as a rectangle in the current colour (a tint) and the
// current transform. It belongs to the context current when it was allocated; it can be moved,
// not copied.

class ofTexture {
 public:
  ofTexture() = default;
  ~ofTexture();
  ofTexture(ofTexture&& other) noexcept;
  ofTexture& operator=(ofTexture&& other) noexcept;
  ofTexture(const ofTexture&) = delete;
  ofTexture& operator=(const ofTexture&) = delete;

  // Makes it width x height RGBA pixels of 8 bits, transparent black; false, with one OF_ERROR
  // line, for a size OpenGL cannot hold.
  bool allocate(int width, int height);
  // Copies width x height RGBA pixels (rows top first), allocating or resizing as needed.
  void loadData(const unsigned char* rgba, int width, int height);
  // The width in pixels (0 when not allocated).
  int getWidth() const;
  // The height in pixels (0 when not allocated).
  int getHeight() const;
  // Whether it holds pixels.
  bool isAllocated() const;
  // Draws it over the rectangle from (x, y) (top-left) of w x h drawing pixels, each texel
  // multiplied by the current colour; nothing when not allocated.
  void draw(float x, float y, float w, float h) const;
  // The OpenGL texture name (0 when not allocated).
  unsigned int getId() const;

 private:
  struct {
    unsigned int id = 0;
    int width = 0;
    int height = 0;
  } texture;
};
