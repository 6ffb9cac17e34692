/*
 * Returns text unchanged when it already passes a UTF-8 byte-pattern check, otherwise re-encodes
 * each byte as a Latin-1 code point.
 */
#include "utils/textEncoding.h"

namespace {
bool isUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return false;
    // A sequence cut off by the string's end also fails.
    for (; more > 0; --more)
      if (++i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}
}  // namespace

std::string ofUtf8OrLatin1(const std::string& text) {
  if (isUtf8(text)) return text;
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Bytes 0x80..0xFF become two UTF-8 bytes, e.g. 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
