#include "video/ffmpeg/videoFunctions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// The encoder behind video/encoder.h, built as a library of its own that the framework loads on
// first use (see videoFunctions.h).
//
// Threads: the drawing thread calls every function of encoder.h. It queues pictures (pointers to
// pixels it keeps unchanged until the encoder is done with them) and fills the sound ring under
// `lock`; the encoder thread (started by ofVideoOpen, joined by ofVideoClose) converts each
// picture straight from those pixels, takes it off the queue, encodes it, writes the file, and
// records the first write error under `lock`. FFmpeg's contexts are touched by the encoder
// thread only, between ofVideoOpen's set-up and ofVideoClose's release after the join. The
// drawing thread waits only while the queue is full or for pixels it wants back, and the encoder
// thread never waits on the drawing thread's work.

namespace {
constexpr int SLOTS = 3;                         // pictures between drawing and encoding
constexpr int SOUND_RING_FRAMES = 2 * 48000;     // two seconds of sound ahead of the encoder
constexpr int RATE = 48000;

// The containers a video can be written in, by the file name's ending, and what goes in them.
struct Container {
  const char* extension;
  const char* format;  // FFmpeg's name for the container
  const char* video;   // encoders
  const char* sound;
};
constexpr Container CONTAINERS[] = {
    {".mp4", "mp4", "libx264", "aac"},
    {".mov", "mov", "libx264", "aac"},
    {".mkv", "matroska", "libx264", "aac"},
    {".webm", "webm", "libvpx-vp9", "libopus"},
};

// The container for the file name's ending (any letter case) after a name, or null.
const Container* containerFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const Container& c : CONTAINERS) {
    const size_t length = std::strlen(c.extension);
    if (name.size() > length && strcasecmp(name.c_str() + name.size() - length, c.extension) == 0) return &c;
  }
  return nullptr;
}

constexpr const char* CONTAINER_LIST =
    "a video file name must end in .mp4, .mov or .mkv (H.264 and AAC) or .webm (VP9 and Opus)";

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}
}  // namespace

struct ofVideoEncoder {
  ofVideoSettings settings;

  // Shared between the two threads, under lock.
  std::mutex lock;
  std::condition_variable changed;
  const uint8_t* slots[SLOTS] = {};  // queued pictures' pixels, until converted
  int firstFull = 0;   // oldest queued picture
  int full = 0;        // pictures queued
  std::vector<float> ring = std::vector<float>(SOUND_RING_FRAMES * 2);
  size_t ringRead = 0, ringWritten = 0;  // frames, counted from the start
  bool closing = false;
  std::string error;
  std::thread thread;

  // Encoder thread only (after set-up).
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* soundFrame = nullptr;
  AVPacket* packet = nullptr;
  std::vector<float> chunk;       // sound taken from the ring, and one codec frame of it
  int64_t picturesEncoded = 0;
  int64_t soundEncoded = 0;       // frames
  bool failed = false;
  bool fileOpen = false;
};

namespace {
void fail(ofVideoEncoder& e, const std::string& why) {
  e.failed = true;
  std::lock_guard<std::mutex> hold(e.lock);
  if (e.error.empty()) e.error = why;
  e.changed.notify_all();
}

// Sends a frame (null: flush) and writes the packets that come out.
void encode(ofVideoEncoder& e, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  if (e.failed) return;
  int r = avcodec_send_frame(codec, frame);
  if (r < 0) return fail(e, "cannot encode: " + averror(r));
  while ((r = avcodec_receive_packet(codec, e.packet)) >= 0) {
    av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
    e.packet->stream_index = stream->index;
    r = av_interleaved_write_frame(e.format, e.packet);
    if (r < 0) return fail(e, "cannot write " + e.settings.path + ": " + averror(r));
  }
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) fail(e, "cannot encode: " + averror(r));
}

void convertPicture(ofVideoEncoder& e, const uint8_t* bgra) {
  if (av_frame_make_writable(e.picture) < 0) return fail(e, "out of memory");
  // Bottom row first, as OpenGL reads it: start at the last row and step backwards.
  const int stride = e.settings.width * 4;
  const uint8_t* rows[1] = {bgra + static_cast<size_t>(stride) * (e.settings.height - 1)};
  const int strides[1] = {-stride};
  sws_scale(e.scaler, rows, strides, 0, e.settings.height, e.picture->data, e.picture->linesize);
  e.picture->pts = e.picturesEncoded++;
}

// Encodes whole codec frames from the fifo; at the end also the rest, padded when the codec
// needs whole frames.
void encodeSound(ofVideoEncoder& e, bool last) {
  const int frameSize = e.sound->frame_size > 0 ? e.sound->frame_size : 1024;
  const bool smallLast = e.sound->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
  while (!e.failed) {
    int frames = av_audio_fifo_size(e.fifo);
    if (frames == 0 || (frames < frameSize && !last)) return;
    if (frames > frameSize) frames = frameSize;
    std::fill(e.chunk.begin(), e.chunk.begin() + frameSize * 2, 0.0f);
    void* into[1] = {e.chunk.data()};
    av_audio_fifo_read(e.fifo, into, frames);
    if (av_frame_make_writable(e.soundFrame) < 0) return fail(e, "out of memory");
    const int out = smallLast ? frames : frameSize;
    e.soundFrame->nb_samples = out;
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(e.chunk.data())};
    swr_convert(e.resampler, e.soundFrame->data, out, in, out);
    e.soundFrame->pts = e.soundEncoded;
    e.soundEncoded += out;
    encode(e, e.sound, e.soundStream, e.soundFrame);
  }
}

void run(ofVideoEncoder* encoder) {
  ofVideoEncoder& e = *encoder;
  std::unique_lock<std::mutex> hold(e.lock);
  for (;;) {
    e.changed.wait(hold, [&] { return e.full > 0 || e.ringRead != e.ringWritten || e.closing; });
    // Sound first: all of it that has arrived, copied out of the ring.
    const size_t frames = e.ringWritten - e.ringRead;
    if (frames > 0) {
      for (size_t i = 0; i < frames; ++i) {
        const size_t at = ((e.ringRead + i) % SOUND_RING_FRAMES) * 2;
        e.chunk[i * 2] = e.ring[at];
        e.chunk[i * 2 + 1] = e.ring[at + 1];
      }
      e.ringRead += frames;
      e.changed.notify_all();
      hold.unlock();
      if (!e.failed) {
        void* from[1] = {e.chunk.data()};
        if (av_audio_fifo_write(e.fifo, from, static_cast<int>(frames)) < static_cast<int>(frames))
          fail(e, "out of memory");
        encodeSound(e, false);
      }
      hold.lock();
      continue;
    }
    if (e.full > 0) {
      const uint8_t* pixels = e.slots[e.firstFull];
      hold.unlock();
      if (!e.failed) convertPicture(e, pixels);
      hold.lock();
      // The pixels are not read again: the drawing thread may have them back.
      e.firstFull = (e.firstFull + 1) % SLOTS;
      --e.full;
      e.changed.notify_all();
      hold.unlock();
      if (!e.failed) encode(e, e.video, e.videoStream, e.picture);
      hold.lock();
      continue;
    }
    if (e.closing) break;
  }
  hold.unlock();
  encodeSound(e, true);
  encode(e, e.sound, e.soundStream, nullptr);
  encode(e, e.video, e.videoStream, nullptr);
  if (!e.failed) {
    const int r = av_write_trailer(e.format);
    if (r < 0) fail(e, "cannot finish " + e.settings.path + ": " + averror(r));
  }
  if (e.fileOpen) {
    if (e.format->pb->error < 0) fail(e, "cannot write " + e.settings.path + ": " + averror(e.format->pb->error));
    const int r = avio_closep(&e.format->pb);
    e.fileOpen = false;
    if (r < 0) fail(e, "cannot write " + e.settings.path + ": " + averror(r));
  }
}

void release(ofVideoEncoder* e) {
  if (e->fileOpen) avio_closep(&e->format->pb);
  avcodec_free_context(&e->video);
  avcodec_free_context(&e->sound);
  avformat_free_context(e->format);
  sws_freeContext(e->scaler);
  swr_free(&e->resampler);
  if (e->fifo) av_audio_fifo_free(e->fifo);
  av_frame_free(&e->picture);
  av_frame_free(&e->soundFrame);
  av_packet_free(&e->packet);
  delete e;
}

AVCodecContext* openVideo(ofVideoEncoder& e, const AVCodec* codec, std::string* error) {
  const ofVideoSettings& s = e.settings;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = s.width;
  c->height = s.height;
  c->time_base = AVRational{1, s.fps};
  c->framerate = AVRational{s.fps, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = 2 * s.fps;
  c->color_range = AVCOL_RANGE_MPEG;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->thread_count = std::max(0, s.threads);
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const std::string crf = std::to_string(s.quality < 0 ? OF_VIDEO_DEFAULT_QUALITY : s.quality);
  const bool small = s.preset == OF_VIDEO_SMALL;
  if (std::strcmp(codec->name, "libx264") == 0) {
    av_opt_set(c->priv_data, "preset", small ? "slow" : s.preset == OF_VIDEO_FAST ? "superfast" : "veryfast", 0);
    av_opt_set(c->priv_data, "crf", crf.c_str(), 0);
    // A slower preset alone spends what it saves on keeping grain sharp, which flat lines on
    // black do not have: without the psychovisual tuning the file does get smaller.
    if (small) av_opt_set(c->priv_data, "psy", "0", 0);
  } else {
    c->bit_rate = 0;
    av_opt_set(c->priv_data, "crf", crf.c_str(), 0);
    av_opt_set(c->priv_data, "deadline", small ? "good" : "realtime", 0);
    av_opt_set(c->priv_data, "cpu-used", small ? "4" : "8", 0);
    av_opt_set(c->priv_data, "row-mt", "1", 0);
  }
  const int r = avcodec_open2(c, codec, nullptr);
  if (r < 0) {
    *error = "cannot start the video encoder: " + averror(r);
    avcodec_free_context(&c);
  }
  return c;
}

AVCodecContext* openSound(ofVideoEncoder& e, const AVCodec* codec, std::string* error) {
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->sample_rate = RATE;
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  if (codec->sample_fmts) {
    c->sample_fmt = codec->sample_fmts[0];
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT) c->sample_fmt = *f;
  }
  av_channel_layout_default(&c->ch_layout, 2);
  c->bit_rate = 192000;
  c->time_base = AVRational{1, RATE};
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int r = avcodec_open2(c, codec, nullptr);
  if (r < 0) {
    *error = "cannot start the sound encoder: " + averror(r);
    avcodec_free_context(&c);
  }
  return c;
}

bool setUp(ofVideoEncoder& e, std::string* error) {
  const ofVideoSettings& s = e.settings;
  const Container* container = containerFor(s.path);
  if (!container) return *error = s.path + ": " + CONTAINER_LIST, false;
  int r = avformat_alloc_output_context2(&e.format, nullptr, container->format, s.path.c_str());
  if (r < 0 || !e.format) return *error = s.path + ": this video format cannot be written here", false;
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(container->video);
  const AVCodec* soundCodec = avcodec_find_encoder_by_name(container->sound);
  if (!videoCodec || !soundCodec) return *error = s.path + ": this video format cannot be written here", false;

  e.video = openVideo(e, videoCodec, error);
  e.sound = e.video ? openSound(e, soundCodec, error) : nullptr;
  if (!e.video || !e.sound) return false;
  e.videoStream = avformat_new_stream(e.format, nullptr);
  e.soundStream = avformat_new_stream(e.format, nullptr);
  avcodec_parameters_from_context(e.videoStream->codecpar, e.video);
  avcodec_parameters_from_context(e.soundStream->codecpar, e.sound);
  e.videoStream->time_base = e.video->time_base;
  e.videoStream->avg_frame_rate = e.video->framerate;
  e.soundStream->time_base = e.sound->time_base;

  e.scaler = sws_getContext(s.width, s.height, AV_PIX_FMT_BGRA, s.width, s.height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!e.scaler) return *error = "cannot convert pictures", false;
  int* unused = nullptr;
  int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
  const int* from = nullptr;
  sws_getColorspaceDetails(e.scaler, &unused, &srcRange, &unused, &dstRange, &brightness, &contrast,
                           &saturation);
  from = sws_getCoefficients(SWS_CS_DEFAULT);
  sws_setColorspaceDetails(e.scaler, from, 1, sws_getCoefficients(SWS_CS_ITU709), 0, brightness, contrast,
                           saturation);

  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  r = swr_alloc_set_opts2(&e.resampler, &e.sound->ch_layout, e.sound->sample_fmt, RATE, &stereo,
                          AV_SAMPLE_FMT_FLT, RATE, 0, nullptr);
  if (r < 0 || swr_init(e.resampler) < 0) return *error = "cannot convert sound", false;
  e.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLT, 2, RATE);
  const int frameSize = e.sound->frame_size > 0 ? e.sound->frame_size : 1024;
  e.chunk.assign(static_cast<size_t>(std::max(frameSize, SOUND_RING_FRAMES)) * 2, 0.0f);

  e.soundFrame = av_frame_alloc();
  e.soundFrame->format = e.sound->sample_fmt;
  e.soundFrame->nb_samples = frameSize;
  e.soundFrame->sample_rate = RATE;
  av_channel_layout_copy(&e.soundFrame->ch_layout, &e.sound->ch_layout);
  e.packet = av_packet_alloc();
  e.picture = av_frame_alloc();
  if (!e.fifo || !e.picture || av_frame_get_buffer(e.soundFrame, 0) < 0 || !e.packet)
    return *error = "out of memory", false;
  e.picture->format = AV_PIX_FMT_YUV420P;
  e.picture->width = s.width;
  e.picture->height = s.height;
  if (av_frame_get_buffer(e.picture, 0) < 0) return *error = "out of memory", false;

  r = avio_open(&e.format->pb, s.path.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return *error = "cannot create " + s.path + ": " + averror(r), false;
  e.fileOpen = true;
  AVDictionary* options = nullptr;
  // Fragmented: the file plays up to its last fragment even when the program never finishes it.
  if (std::strcmp(e.format->oformat->name, "mp4") == 0 || std::strcmp(e.format->oformat->name, "mov") == 0)
    av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
  r = avformat_write_header(e.format, &options);
  av_dict_free(&options);
  if (r < 0) return *error = "cannot write " + s.path + ": " + averror(r), false;
  return true;
}
std::string checkSettings(const ofVideoSettings& s, bool overwrite) {
  if (s.width < 16 || s.height < 16 || s.width % 2 || s.height % 2 || s.width > 8192 || s.height > 8192)
    return "picture size must be even numbers from 16 to 8192";
  if (s.fps < 1 || s.fps > 240) return "frame rate must be 1 to 240";
  if (s.quality < -1 || s.quality > 51) return "quality must be 0 to 51";
  const Container* container = containerFor(s.path);
  if (!container) return s.path + ": " + CONTAINER_LIST;
  const AVOutputFormat* format = av_guess_format(container->format, nullptr, nullptr);
  for (const char* name : {container->video, container->sound})
    if (!format || !avcodec_find_encoder_by_name(name))
      return s.path + ": this system's FFmpeg cannot write " + container->extension + " videos";
  struct stat st;
  if (stat(s.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return s.path + ": is a folder";
    if (!overwrite) return s.path + ": file exists";
  }
  const std::string folder = folderOf(s.path);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return folder + ": no such folder";
  // Tried for real: permissions, read-only file systems and root's exemptions all answer.
  const std::string trial = folder + "/.lumetra-write-check-" + std::to_string(getpid());
  const int fd = open(trial.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    // Permissions and read-only file systems say why; elsewhere (/proc, /sys) the system's
    // answer would mislead ("No such file or directory"), and the plain fact is the message.
    const bool reason = errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT;
    return folder + ": cannot write in this folder" + (reason ? std::string(": ") + std::strerror(errno) : "");
  }
  close(fd);
  unlink(trial.c_str());
  return "";
}

ofVideoEncoder* openEncoder(const ofVideoSettings& settings, std::string* error) {
  // The libraries' own messages would interleave with the progress line; failures come back as
  // results and are reported in one line by the caller.
  av_log_set_level(AV_LOG_QUIET);
  auto* e = new ofVideoEncoder();
  e->settings = settings;
  if (!setUp(*e, error)) {
    const bool created = e->fileOpen;
    release(e);
    if (created) std::remove(settings.path.c_str());
    return nullptr;
  }
  e->thread = std::thread(run, e);
  return e;
}

bool queuePixels(ofVideoEncoder* e, const uint8_t* pixels) {
  std::unique_lock<std::mutex> hold(e->lock);
  e->changed.wait(hold, [&] { return e->full < SLOTS || !e->error.empty(); });
  if (!e->error.empty()) return false;
  e->slots[(e->firstFull + e->full) % SLOTS] = pixels;
  ++e->full;
  e->changed.notify_all();
  return true;
}

// The encoder thread takes every queued picture off the queue, converted or (once failed) not,
// so this never waits for ever.
void pixelsDone(ofVideoEncoder* e, const uint8_t* pixels) {
  std::unique_lock<std::mutex> hold(e->lock);
  e->changed.wait(hold, [&] {
    for (int i = 0; i < e->full; ++i)
      if (e->slots[(e->firstFull + i) % SLOTS] == pixels) return false;
    return true;
  });
}

void queueSound(ofVideoEncoder* e, const float* samples, int frames) {
  std::unique_lock<std::mutex> hold(e->lock);
  int done = 0;
  while (done < frames && e->error.empty()) {
    e->changed.wait(hold, [&] {
      return e->ringWritten - e->ringRead < SOUND_RING_FRAMES || !e->error.empty();
    });
    while (done < frames && e->ringWritten - e->ringRead < SOUND_RING_FRAMES) {
      const size_t at = (e->ringWritten % SOUND_RING_FRAMES) * 2;
      e->ring[at] = samples[done * 2];
      e->ring[at + 1] = samples[done * 2 + 1];
      ++e->ringWritten;
      ++done;
    }
    e->changed.notify_all();
  }
}

std::string encoderError(ofVideoEncoder* e) {
  std::lock_guard<std::mutex> hold(e->lock);
  return e->error;
}

std::string closeEncoder(ofVideoEncoder* e) {
  {
    std::lock_guard<std::mutex> hold(e->lock);
    e->closing = true;
    e->changed.notify_all();
  }
  e->thread.join();
  const std::string error = e->error;
  release(e);
  return error;
}

}  // namespace

// Returned untyped: the loader calls every such function through one type.
extern "C" __attribute__((visibility("default"))) const void* lumetraVideoFunctions() {
  static const ofVideoFunctions functions = {ofVideoFunctionsVersion, checkSettings, openEncoder, queuePixels,
                                             pixelsDone, queueSound, encoderError, closeEncoder};
  return &functions;
}
