#pragma once
// GLSL programs: a fragment stage (with a default vertex stage, or one of the sketch's) that
// everything drawn between begin() and end() goes through. Problems are logged one OF_ERROR
// line each, naming the file (or "source") and the line of that file the driver points at.
// A program that is not loaded draws as if there were none.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/texture.h"

// Text compiled around a fragment stage's own: `version` when the file has no #version line,
// `before` between the version line and the file's text, `after` below it.
struct ofShaderWrap {
  std::string version;
  std::string before;
  std::string after;
};

struct ofShaderState;

class ofShader {
 public:
  ofShader();
  ~ofShader();
  ofShader(ofShader&&) noexcept;
  ofShader& operator=(ofShader&&) noexcept;

  // Compiles the fragment file with the default vertex stage, which passes `texCoord` (the
  // vertex's texture coordinate) and `vertexColor` (the current colour). A bare file name is
  // looked up in the data folder. False on any problem, each logged.
  bool load(const std::string& fragmentPath);
  // Compiles the two files as one program.
  bool load(const std::string& vertexPath, const std::string& fragmentPath);
  // Compiles the fragment text with the default vertex stage; problems name "source".
  bool loadSource(const std::string& fragmentSource);
  // Whether a program is ready to draw with.
  bool isLoaded() const;
  // Draws through the program from here (nothing changes when it is not loaded).
  void begin();
  // Draws with the program that was in use before begin().
  void end();
  // Sets a uniform; a name the program does not have is ignored without a word.
  void setUniform1f(const std::string& name, float x);
  void setUniform2f(const std::string& name, float x, float y);
  void setUniform3f(const std::string& name, float x, float y, float z);
  void setUniform4f(const std::string& name, float x, float y, float z, float w);
  void setUniform1i(const std::string& name, int x);
  // Binds the texture to texture unit `unit` and the sampler uniform to that unit.
  void setUniformTexture(const std::string& name, const ofTexture& texture, int unit);
  // When a file loaded has changed on disk since: compiles it again and, if it compiles, uses
  // the new program and returns true; if not, keeps the program that worked and logs why.
  bool reloadIfChanged();

  // Wraps every fragment stage compiled from here: `wrap` is given the file's text and returns
  // what goes around it; lines in problems are still the file's own.
  void setFragmentWrap(std::function<ofShaderWrap(const std::string& source)> wrap);
  // The problems of the latest compilation, one line each as logged (empty when it compiled).
  const std::vector<std::string>& getErrors() const;
  // The OpenGL program name (0 when not loaded).
  unsigned int getProgram() const;

 private:
  std::unique_ptr<ofShaderState> state;
};
