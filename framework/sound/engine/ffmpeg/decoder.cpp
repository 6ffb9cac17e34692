#include "sound/engine/ffmpeg/audioFunctions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

// The FFmpeg decoder behind sound/engine/decoder.h for the formats the engine's own libraries do
// not read, built as a library of its own that the decoder loads on first use (see
// audioFunctions.h). Each open file is used by one thread at a time.

struct ofAudioFile {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* convert = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int channels = 0;
  int rate = 0;
  uint64_t length = 0;
  int64_t startPts = 0;
  // Decoded frames not yet handed out, interleaved; the first is frame `pendingAt` of the sound.
  std::vector<float> pending;
  uint64_t pendingAt = 0;
  uint64_t next = 0;  // the frame read hands out next
  bool drained = false;  // the demuxer is at its end and the decoder was told so
  bool timed = false;    // the next decoded frame's position comes from its timestamp (after a seek)
  // Where the next decoded frame should lie by the timestamps, in frames (-1: not known yet); the
  // frame where damage was met, and the first where it was passed over: frames decoded after it
  // (-1: none).
  int64_t expect = -1;
  int64_t met = -1;
  int64_t damage = -1;
};

namespace {

void closeFile(ofAudioFile* f) {
  if (!f) return;
  swr_free(&f->convert);
  av_frame_free(&f->frame);
  av_packet_free(&f->packet);
  avcodec_free_context(&f->codec);
  avformat_close_input(&f->format);
  delete f;
}

const AVDictionaryEntry* tagEntry(const ofAudioFile* f, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(f->format->metadata, key, nullptr, 0);
  return e ? e : av_dict_get(f->format->streams[f->stream]->metadata, key, nullptr, 0);
}

std::string tag(const ofAudioFile* f, const char* key) {
  const AVDictionaryEntry* e = tagEntry(f, key);
  return e && e->value ? e->value : "";
}

// Frames of the stream's time base as sound frames.
int64_t toFrames(const ofAudioFile* f, int64_t ts) {
  return av_rescale_q(ts, f->format->streams[f->stream]->time_base, AVRational{1, f->rate});
}

// Damage met now lies where the next decoded frame goes. It counts as passed over once a frame
// follows: a file that is cut short only ends early.
void noteDamage(ofAudioFile* f) {
  if (f->met < 0) f->met = static_cast<int64_t>(f->pendingAt + f->pending.size() / f->channels);
}

// Appends the decoded frame to `pending`, converted to interleaved float; false when the stream
// changed its shape (it ends there).
bool take(ofAudioFile* f) {
  AVFrame* fr = f->frame;
  if (fr->ch_layout.nb_channels != f->channels || fr->sample_rate != f->rate) return false;
  if (!f->convert) {
    if (swr_alloc_set_opts2(&f->convert, &fr->ch_layout, AV_SAMPLE_FMT_FLT, fr->sample_rate, &fr->ch_layout,
                            static_cast<AVSampleFormat>(fr->format), fr->sample_rate, 0, nullptr) < 0 ||
        swr_init(f->convert) < 0)
      return false;
  }
  // Frames lost to damage show as a timestamp ahead of where the frame before ended (by more than
  // the rounding of a coarse time base).
  if (fr->best_effort_timestamp != AV_NOPTS_VALUE) {
    const int64_t at = toFrames(f, fr->best_effort_timestamp - f->startPts);
    if (!f->timed && f->expect >= 0 && at > f->expect + f->rate / 100) noteDamage(f);
    f->expect = at + fr->nb_samples;
  }
  if (f->timed) {
    // After a seek the position comes from the timestamp; the frames before are dropped later.
    if (fr->best_effort_timestamp == AV_NOPTS_VALUE) return false;
    f->pending.clear();
    const int64_t at = toFrames(f, fr->best_effort_timestamp - f->startPts);
    f->pendingAt = static_cast<uint64_t>(std::max<int64_t>(0, at));
    f->timed = false;
  }
  if (f->damage < 0) f->damage = f->met;
  const size_t have = f->pending.size();
  f->pending.resize(have + static_cast<size_t>(fr->nb_samples) * f->channels);
  uint8_t* out = reinterpret_cast<uint8_t*>(f->pending.data() + have);
  const int got = swr_convert(f->convert, &out, fr->nb_samples, const_cast<const uint8_t**>(fr->extended_data),
                              fr->nb_samples);
  f->pending.resize(have + static_cast<size_t>(std::max(0, got)) * f->channels);
  return true;
}

// Decodes the next frame into `pending`; false at the end. Packets the decoder refuses (damage),
// when it is given them or when it hands out their frames, are passed over, as ffmpeg does.
bool decodeMore(ofAudioFile* f) {
  for (int refused = 0;;) {
    const int r = avcodec_receive_frame(f->codec, f->frame);
    if (r == 0) {
      const bool ok = take(f);
      av_frame_unref(f->frame);
      if (ok) return true;
      return false;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      if (++refused > 64) return false;  // a decoder that only fails
      noteDamage(f);
      continue;
    }
    if (f->drained) return false;
    if (av_read_frame(f->format, f->packet) < 0) {
      avcodec_send_packet(f->codec, nullptr);
      f->drained = true;
      continue;
    }
    if (f->packet->stream_index == f->stream &&
        (avcodec_send_packet(f->codec, f->packet) < 0 || (f->packet->flags & AV_PKT_FLAG_CORRUPT)))
      noteDamage(f);
    av_packet_unref(f->packet);
  }
}

bool openCodec(ofAudioFile* f, const char* path) {
  if (avformat_open_input(&f->format, path, nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(f->format, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  f->stream = av_find_best_stream(f->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (f->stream < 0 || !decoder) return false;
  for (unsigned i = 0; i < f->format->nb_streams; ++i)
    if (static_cast<int>(i) != f->stream) f->format->streams[i]->discard = AVDISCARD_ALL;
  AVStream* st = f->format->streams[f->stream];
  f->codec = avcodec_alloc_context3(decoder);
  if (!f->codec || avcodec_parameters_to_context(f->codec, st->codecpar) < 0) return false;
  f->codec->pkt_timebase = st->time_base;
  f->codec->thread_count = 1;
  if (avcodec_open2(f->codec, decoder, nullptr) < 0) return false;
  f->packet = av_packet_alloc();
  f->frame = av_frame_alloc();
  return f->packet && f->frame;
}

// Counts the frames by decoding the whole file, for formats whose length FFmpeg only estimates.
uint64_t scanLength(const char* path) {
  ofAudioFile* f = new ofAudioFile;
  uint64_t frames = 0;
  if (openCodec(f, path)) {
    f->rate = f->codec->sample_rate;
    f->channels = f->codec->ch_layout.nb_channels;
    while (decodeMore(f)) {
      frames += f->pending.size() / f->channels;
      f->pending.clear();
    }
  }
  closeFile(f);
  return frames;
}

ofAudioFile* openFile(const char* path, ofAudioFileInfo* info) {
  av_log_set_level(AV_LOG_QUIET);
  ofAudioFile* f = new ofAudioFile;
  if (!openCodec(f, path) || f->codec->sample_rate <= 0 || f->codec->ch_layout.nb_channels < 1) {
    closeFile(f);
    return nullptr;
  }
  f->rate = f->codec->sample_rate;
  f->channels = f->codec->ch_layout.nb_channels;
  AVStream* st = f->format->streams[f->stream];
  f->startPts = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  // A duration the container counts in frames is exact and leaves out the encoder's delay and
  // padding (an MP4 edit list); one in coarser units (milliseconds in ASF) or estimated from the
  // bit rate is not, so then the file is decoded once to count the frames.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.num == 1 &&
      st->time_base.den == f->rate && f->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
    f->length = static_cast<uint64_t>(toFrames(f, st->duration));
  else
    f->length = scanLength(path);
  if (f->length == 0) {
    closeFile(f);
    return nullptr;
  }
  info->channels = f->channels;
  info->rate = f->rate;
  info->length = f->length;
  info->layout = f->codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? f->codec->ch_layout.u.mask : 0;
  info->title = tag(f, "title");
  info->titled = tagEntry(f, "title") != nullptr;
  info->artist = tag(f, "artist");
  info->album = tag(f, "album");
  return f;
}

long readFile(ofAudioFile* f, float* out, long frames) {
  long total = 0;
  while (total < frames && f->next < f->length) {
    const uint64_t end = f->pendingAt + f->pending.size() / f->channels;
    if (f->next < f->pendingAt || f->next >= end) {
      f->pendingAt = end;
      f->pending.clear();
      if (!decodeMore(f)) break;
      continue;
    }
    const uint64_t from = f->next - f->pendingAt;
    const long k =
        static_cast<long>(std::min<uint64_t>({uint64_t(frames - total), end - f->next, f->length - f->next}));
    std::memcpy(out + total * f->channels, f->pending.data() + from * f->channels,
                sizeof(float) * k * f->channels);
    f->next += static_cast<uint64_t>(k);
    total += k;
  }
  return total;
}

bool seekFile(ofAudioFile* f, uint64_t frame) {
  if (frame >= f->length) return false;
  // Seek to a little before the frame (decoders need some packets to settle), then drop what
  // comes before it; a landing past the frame seeks further back.
  for (int64_t back : {0, 1, 4}) {
    const int64_t target = static_cast<int64_t>(frame) - back * f->rate;
    const int64_t ts = av_rescale_q(std::max<int64_t>(0, target), AVRational{1, f->rate},
                                    f->format->streams[f->stream]->time_base) + f->startPts;
    if (av_seek_frame(f->format, f->stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(f->codec);
    f->drained = false;
    f->pending.clear();
    f->timed = true;
    f->expect = -1;
    f->met = f->damage;  // damage met and not passed over lies ahead again, or not at all
    if (!decodeMore(f)) return false;
    if (f->pendingAt <= frame) {
      f->next = frame;
      return true;
    }
    if (target <= 0) break;
  }
  return false;
}

int64_t damageOf(const ofAudioFile* f) { return f->damage; }

}  // namespace

// Returned untyped: the loader calls every such function through one type.
extern "C" __attribute__((visibility("default"))) const void* lumetraAudioFunctions() {
  static const ofAudioFunctions functions = {ofAudioFunctionsVersion, openFile, readFile, seekFile,
                                                damageOf, closeFile};
  return &functions;
}
