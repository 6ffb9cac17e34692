#pragma once
// Video files judged as a player sees them: streams described by ffprobe, pictures and sound
// decoded by ffmpeg.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace video {

// Runs a shell command and returns what it writes to standard output.
inline std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// One stream as ffprobe describes it (codec_name, width, height, r_frame_rate, sample_rate,
// channels, duration, nb_read_frames ...), in stream order.
using Stream = std::map<std::string, std::string>;

inline std::vector<Stream> streams(const std::string& file) {
  const std::string text = capture(
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate,sample_rate,channels,duration,"
      "nb_read_frames -of default=noprint_wrappers=0 '" + file + "' 2>/dev/null");
  std::vector<Stream> result;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "[STREAM]") result.emplace_back();
    const size_t eq = line.find('=');
    if (eq != std::string::npos && !result.empty()) result.back()[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return result;
}

// Every picture of the file as RGB rows, top row first, width x height x 3 bytes each.
inline std::vector<std::vector<uint8_t>> pictures(const std::string& file, int width, int height) {
  const std::string raw =
      capture("ffmpeg -v error -i '" + file + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  const size_t size = static_cast<size_t>(width) * height * 3;
  std::vector<std::vector<uint8_t>> result;
  for (size_t at = 0; at + size <= raw.size(); at += size)
    result.emplace_back(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + size));
  return result;
}

// Picture number `frame` of the file as RGB rows, scaled by ffmpeg (area averaging) to
// width x height; empty when the file has no such picture.
inline std::vector<uint8_t> scaledPicture(const std::string& file, int frame, int width, int height) {
  const std::string raw = capture("ffmpeg -v error -i '" + file + "' -vf 'select=eq(n\\," + std::to_string(frame) +
                                  "),scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                  ":flags=area' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  if (raw.size() != static_cast<size_t>(width) * height * 3) return {};
  return std::vector<uint8_t>(raw.begin(), raw.end());
}

// The sound track as 48000 Hz stereo interleaved floats, from time 0 on as a player presents
// it: the encoder's priming frames, stamped before 0, are left out.
inline std::vector<float> sound(const std::string& file) {
  const std::string raw =
      capture("ffmpeg -v error -i '" + file + "' -vn -f f32le -ac 2 -ar 48000 - 2>/dev/null");
  const double start = std::atof(
      capture("ffprobe -v error -select_streams a -show_entries stream=start_time -of csv=p=0 '" + file +
              "' 2>/dev/null")
          .c_str());
  const size_t skip = start < 0 ? static_cast<size_t>(std::lround(-start * 48000)) * 2 : 0;
  const size_t count = raw.size() / sizeof(float);
  std::vector<float> samples(count > skip ? count - skip : 0);
  if (!samples.empty()) std::memcpy(samples.data(), raw.data() + skip * sizeof(float), samples.size() * sizeof(float));
  return samples;
}

// The frequency in Hz of a steady tone in one side of stereo samples, from its zero crossings
// between frames from and to.
inline double toneFrequency(const std::vector<float>& stereo, size_t from, size_t to, int side = 0) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < to && i * 2 + side < stereo.size(); ++i) {
    if (stereo[(i - 1) * 2 + side] < 0 && stereo[i * 2 + side] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return 48000.0 * (crossings - 1) / static_cast<double>(last - first);
}

// The first frame of one side whose sample reaches level (in either direction).
inline size_t firstLoud(const std::vector<float>& stereo, float level, int side = 0) {
  for (size_t i = side; i < stereo.size(); i += 2)
    if (std::fabs(stereo[i]) >= level) return i / 2;
  return stereo.size() / 2;
}

// Mean absolute difference per channel value of two pictures.
inline double difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return sum / static_cast<double>(a.size());
}

// The largest difference between two RGB pictures seen through blocks of size x size pixels:
// the absolute difference of their blocks' mean values, largest over blocks and channels.
// Compression noise averages out within a block; a shape that moved does not.
inline double blockDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width,
                              int height, int size) {
  if (a.size() != b.size() || a.size() != static_cast<size_t>(width) * height * 3) return 255;
  double largest = 0;
  for (int by = 0; by + size <= height; by += size)
    for (int bx = 0; bx + size <= width; bx += size)
      for (int c = 0; c < 3; ++c) {
        long sum = 0;
        for (int y = by; y < by + size; ++y)
          for (int x = bx; x < bx + size; ++x) {
            const size_t i = (static_cast<size_t>(y) * width + x) * 3 + c;
            sum += static_cast<int>(a[i]) - static_cast<int>(b[i]);
          }
        largest = std::max(largest, std::fabs(static_cast<double>(sum)) / (size * size));
      }
  return largest;
}

}  // namespace video
