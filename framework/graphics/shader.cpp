#define GL_GLEXT_PROTOTYPES 1
#include "graphics/shader.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "utils/datapath.h"
#include "utils/log.h"

struct ofShaderState {
  GLuint program = 0;
  std::string vertexPath, fragmentPath;  // as resolved; empty: the default stage, or source text
  long long vertexTime = 0, fragmentTime = 0;  // when each file was written, as last read
  std::function<ofShaderWrap(const std::string&)> wrap;
  std::vector<std::string> errors;
  GLint outerProgram = 0;
  bool active = false;

  ~ofShaderState() {
    if (program) glDeleteProgram(program);
  }
};

namespace {
// A wrapped stage's lines are numbered by #line directives: the file's as in the file, the
// wrapper's from here up, so that a problem's line says whose it is (Mesa names no source string).
constexpr int wrapperLines = 1000000;

bool readText(const std::string& path, std::string* text, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    *why = "could not be read";
    return false;
  }
  *text = all.str();
  return true;
}

// When the file was last written, in nanoseconds (0 when it cannot be read); stat() so that
// asking every frame allocates nothing.
long long changedAt(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

// The #version line of a stage: where it starts and ends in the text (npos when none).
struct VersionLine {
  size_t begin = std::string::npos, end = std::string::npos;
};

VersionLine findVersion(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    size_t p = at;
    while (p < lineEnd && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p < lineEnd && text[p] == '#') {
      ++p;
      while (p < lineEnd && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (text.compare(p, 7, "version") == 0) return {at, lineEnd};
    }
    at = lineEnd + 1;
  }
  return {};
}

// The number of a "#version N ..." line; 110 (GLSL's default) for none.
int versionNumber(const std::string& line) {
  const size_t digits = line.find_first_of("0123456789");
  return digits == std::string::npos ? 110 : std::atoi(line.c_str() + digits);
}

// A #line directive that makes the next line `line`. Before GLSL 3.30 the directive named the
// line before the next one.
std::string lineDirective(int line, int version) {
  const int named = version >= 330 || version == 300 ? line : line - 1;
  return "#line " + std::to_string(named) + "\n";
}

// The fragment text as compiled: the version line first, the wrapper's text, then the file's
// own lines numbered as in the file.
std::string wrapped(const std::string& text, const ofShaderWrap& wrap) {
  const VersionLine v = findVersion(text);
  std::string versionLine = v.begin == std::string::npos ? wrap.version : text.substr(v.begin, v.end - v.begin);
  std::string body = text;
  if (v.begin != std::string::npos) body.replace(v.begin, v.end - v.begin, "");  // the line stays, empty
  const int version = versionNumber(versionLine);
  std::string out = versionLine + "\n";
  out += lineDirective(wrapperLines, version) + wrap.before + "\n";
  out += lineDirective(1, version) + body + "\n";
  out += lineDirective(2 * wrapperLines, version) + wrap.after + "\n";
  return out;
}

// The default vertex stage, in the fragment's GLSL version so that the two link.
std::string defaultVertex(const std::string& fragment) {
  const VersionLine v = findVersion(fragment);
  const std::string line = v.begin == std::string::npos ? "" : fragment.substr(v.begin, v.end - v.begin);
  const int version = versionNumber(line);
  // The compatibility profile: the fixed-function matrices and vertex arrays the drawing uses.
  std::string out = "#version " + std::to_string(version) + (version >= 150 ? " compatibility\n" : "\n");
  const char* varying = version >= 130 ? "out" : "varying";
  out += std::string(varying) + " vec2 texCoord;\n" + varying + " vec4 vertexColor;\n";
  out += "void main() {\n  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
         "  texCoord = gl_MultiTexCoord0.xy;\n  vertexColor = gl_Color;\n}\n";
  return out;
}

// One problem of a driver's log, as "name:line: message", or "name: message" for a problem
// outside the file's own lines. Empty for warnings and notes. The forms read are
// "S:L(C): error: message" (Mesa), "S(L) : error C0000: message" and "ERROR: S:L: message".
std::string problemLine(std::string entry, const std::string& name) {
  while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.back()))) entry.pop_back();
  if (entry.empty()) return {};
  if (entry.rfind("ERROR: ", 0) == 0) entry.erase(0, 7);
  const char* p = entry.c_str();
  char* end = nullptr;
  long string = -1, line = -1;
  if (std::isdigit(static_cast<unsigned char>(*p))) {
    string = std::strtol(p, &end, 10);
    if (*end == ':' && std::isdigit(static_cast<unsigned char>(end[1]))) {
      line = std::strtol(end + 1, &end, 10);
      if (*end == '(') end = std::strchr(end, ')') ? std::strchr(end, ')') + 1 : end;
    } else if (*end == '(') {
      line = std::strtol(end + 1, &end, 10);
      if (*end == ')') ++end;
    } else {
      end = nullptr;
    }
  }
  std::string message = end ? std::string(end) : entry;
  const size_t start = message.find_first_not_of(" :");
  message = start == std::string::npos ? "" : message.substr(start);
  std::string lower = message;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("warning", 0) == 0 || lower.rfind("info", 0) == 0 || lower.rfind("note", 0) == 0) return {};
  if (lower.rfind("error: ", 0) == 0) message.erase(0, 7);
  const bool ownLine = end && string >= 0 && line > 0 && line < wrapperLines;
  return name + (ownLine ? ":" + std::to_string(line) : "") + ": " + message;
}

// Adds the problems of a compile or link log to `errors`; a failure with an empty log gets one.
void collectProblems(const std::string& log, const std::string& name, const char* failure,
                     std::vector<std::string>* errors) {
  const size_t before = errors->size();
  std::istringstream lines(log);
  for (std::string entry; std::getline(lines, entry);) {
    std::string problem = problemLine(entry, name);
    if (!problem.empty()) errors->push_back(std::move(problem));
  }
  if (errors->size() == before) errors->push_back(name + ": " + failure);
}

GLuint compileStage(GLenum kind, const std::string& text, const std::string& name, std::vector<std::string>* errors) {
  const GLuint stage = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(stage, 1, &source, nullptr);
  glCompileShader(stage);
  GLint ok = GL_FALSE, length = 0;
  glGetShaderiv(stage, GL_COMPILE_STATUS, &ok);
  if (ok) return stage;
  glGetShaderiv(stage, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(stage, length, nullptr, &log[0]);
  collectProblems(log.c_str(), name, "does not compile", errors);
  glDeleteShader(stage);
  return 0;
}

// A linked program from the two texts, or 0 with the problems in `errors`.
GLuint build(const std::string& vertex, const std::string& vertexName, const std::string& fragment,
             const std::string& fragmentName, std::vector<std::string>* errors) {
  const GLuint v = compileStage(GL_VERTEX_SHADER, vertex, vertexName, errors);
  const GLuint f = compileStage(GL_FRAGMENT_SHADER, fragment, fragmentName, errors);
  GLuint program = 0;
  if (v && f) {
    program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    GLint ok = GL_FALSE, length = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
      glGetProgramInfoLog(program, length, nullptr, &log[0]);
      collectProblems(log.c_str(), fragmentName, "does not link", errors);
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (v) glDeleteShader(v);
  if (f) glDeleteShader(f);
  return program;
}

// Reads and compiles the files of `s` (an empty vertex path: the default stage) and returns the
// program, or 0 with every problem logged and kept in s.errors.
GLuint compileFiles(ofShaderState& s) {
  s.errors.clear();
  std::string vertex, fragment, why;
  if (!s.vertexPath.empty() && !readText(s.vertexPath, &vertex, &why))
    s.errors.push_back(s.vertexPath + ": " + why);
  if (!readText(s.fragmentPath, &fragment, &why)) s.errors.push_back(s.fragmentPath + ": " + why);
  GLuint program = 0;
  if (s.errors.empty()) {
    const std::string compiled = s.wrap ? wrapped(fragment, s.wrap(fragment)) : fragment;
    if (s.vertexPath.empty()) vertex = defaultVertex(compiled);
    program = build(vertex, s.vertexPath.empty() ? s.fragmentPath : s.vertexPath, compiled, s.fragmentPath, &s.errors);
  }
  for (const std::string& e : s.errors) ofLogMessage(OF_ERROR, "ofShader: " + e);
  return program;
}

// Makes `program` the one drawn with (0: none).
void use(ofShaderState& s, GLuint program) {
  if (s.program) glDeleteProgram(s.program);
  s.program = program;
}
}  // namespace

ofShader::ofShader() : state(new ofShaderState()) {}
ofShader::~ofShader() = default;
ofShader::ofShader(ofShader&&) noexcept = default;
ofShader& ofShader::operator=(ofShader&&) noexcept = default;

bool ofShader::load(const std::string& fragmentPath) { return load("", fragmentPath); }

bool ofShader::load(const std::string& vertexPath, const std::string& fragmentPath) {
  ofShaderState& s = *state;
  s.vertexPath = vertexPath.empty() ? "" : ofResolveDataPath(vertexPath);
  s.fragmentPath = ofResolveDataPath(fragmentPath);
  s.vertexTime = changedAt(s.vertexPath);
  s.fragmentTime = changedAt(s.fragmentPath);
  use(s, compileFiles(s));
  return s.program != 0;
}

bool ofShader::loadSource(const std::string& fragmentSource) {
  ofShaderState& s = *state;
  s.vertexPath.clear();
  s.fragmentPath.clear();
  s.errors.clear();
  const std::string compiled = s.wrap ? wrapped(fragmentSource, s.wrap(fragmentSource)) : fragmentSource;
  use(s, build(defaultVertex(compiled), "source", compiled, "source", &s.errors));
  for (const std::string& e : s.errors) ofLogMessage(OF_ERROR, "ofShader: " + e);
  return s.program != 0;
}

bool ofShader::isLoaded() const { return state->program != 0; }

void ofShader::begin() {
  ofShaderState& s = *state;
  if (!s.program || s.active) return;
  s.active = true;
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.outerProgram);
  glUseProgram(s.program);
}

void ofShader::end() {
  ofShaderState& s = *state;
  if (!s.active) return;
  s.active = false;
  glUseProgram(static_cast<GLuint>(s.outerProgram));
}

// glProgramUniform* sets a uniform whether or not the program is in use; a location of -1 (a
// name the program does not have) is ignored by OpenGL itself.
void ofShader::setUniform1f(const std::string& name, float x) {
  if (state->program) glProgramUniform1f(state->program, glGetUniformLocation(state->program, name.c_str()), x);
}

void ofShader::setUniform2f(const std::string& name, float x, float y) {
  if (state->program) glProgramUniform2f(state->program, glGetUniformLocation(state->program, name.c_str()), x, y);
}

void ofShader::setUniform3f(const std::string& name, float x, float y, float z) {
  if (state->program)
    glProgramUniform3f(state->program, glGetUniformLocation(state->program, name.c_str()), x, y, z);
}

void ofShader::setUniform4f(const std::string& name, float x, float y, float z, float w) {
  if (state->program)
    glProgramUniform4f(state->program, glGetUniformLocation(state->program, name.c_str()), x, y, z, w);
}

void ofShader::setUniform1i(const std::string& name, int x) {
  if (state->program) glProgramUniform1i(state->program, glGetUniformLocation(state->program, name.c_str()), x);
}

void ofShader::setUniformTexture(const std::string& name, const ofTexture& texture, int unit) {
  if (!state->program || unit < 0) return;
  const GLint location = glGetUniformLocation(state->program, name.c_str());
  if (location < 0) return;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_2D, texture.getId());
  glActiveTexture(GL_TEXTURE0);
  glProgramUniform1i(state->program, location, unit);
}

bool ofShader::reloadIfChanged() {
  ofShaderState& s = *state;
  if (s.fragmentPath.empty()) return false;
  const long long vertexTime = changedAt(s.vertexPath);
  const long long fragmentTime = changedAt(s.fragmentPath);
  if (vertexTime == s.vertexTime && fragmentTime == s.fragmentTime) return false;
  s.vertexTime = vertexTime;
  s.fragmentTime = fragmentTime;
  const GLuint program = compileFiles(s);
  if (!program) return false;
  use(s, program);
  return true;
}

void ofShader::setFragmentWrap(std::function<ofShaderWrap(const std::string& source)> wrap) {
  state->wrap = std::move(wrap);
}

const std::vector<std::string>& ofShader::getErrors() const { return state->errors; }

unsigned int ofShader::getProgram() const { return state->program; }
