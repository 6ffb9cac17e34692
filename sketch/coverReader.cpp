/*
 * Reads and decodes one sound file's cover art at a time on a worker thread, started by the first
 * ask, so the caller blocks on file reading only when it asks to wait. Three counters under
 * state.lock link the two sides: asked grows with each request, answered names the request whose
 * result sits in done, and taken names the last one the caller collected. Only the newest request
 * is answered, and take hands each result over once; the destructor sets ending, wakes the thread
 * and joins it.
 */
#include "coverReader.h"

#include <utility>

#include "sound/coverArt.h"

lumetraCoverReader::lumetraCoverReader(std::function<void(ofImage&, std::vector<unsigned char>&)> prepare) {
  state.prepare = std::move(prepare);
}

lumetraCoverReader::~lumetraCoverReader() {
  {
    std::lock_guard<std::mutex> hold(state.lock);
    state.ending = true;
  }
  state.wake.notify_one();
  if (state.thread.joinable()) state.thread.join();
}

void lumetraCoverReader::ask(const std::string& soundFile) {
  {
    std::lock_guard<std::mutex> hold(state.lock);
    state.wanted = soundFile;
    ++state.asked;
  }
  if (!state.thread.joinable()) state.thread = std::thread(&lumetraCoverReader::run, this);
  state.wake.notify_one();
}

bool lumetraCoverReader::take(Cover& cover, bool wait) {
  std::unique_lock<std::mutex> hold(state.lock);
  // Nothing asked since the last take: the earlier result has already been handed over.
  if (state.taken == state.asked) return false;
  if (wait) state.ready.wait(hold, [this] { return state.answered == state.asked; });
  // Without waiting, a result still being read, or one left from an older request, gives false.
  if (state.answered != state.asked) return false;
  cover = std::move(state.done);
  state.taken = state.asked;
  return true;
}

bool lumetraCoverReader::pending() const {
  std::lock_guard<std::mutex> hold(state.lock);
  return state.taken != state.asked;
}

void lumetraCoverReader::run() {
  std::unique_lock<std::mutex> hold(state.lock);
  for (;;) {
    // Sleeps until a request is unanswered or the reader is ending; ending is checked first, so a
    // pending request is dropped on destruction.
    state.wake.wait(hold, [this] { return state.ending || state.answered != state.asked; });
    if (state.ending) return;
    const unsigned request = state.asked;
    const std::string file = state.wanted;
    // The lock is released for the slow read and decode, so ask, take and pending keep working
    // meanwhile; wanted is copied first since ask may replace it.
    hold.unlock();
    Cover cover;
    std::vector<unsigned char> bytes;
    std::string source;
    cover.found = ofSoundReadCoverArt(file, bytes, source);
    if (cover.found) {
      ofImage picture;
      cover.decoded = picture.loadFromMemory(bytes.data(), bytes.size(), source);
      // prepare runs only on a decoded picture, so prepared stays empty when the cover is missing
      // or does not decode.
      if (cover.decoded) state.prepare(picture, cover.prepared);
    }
    hold.lock();
    // A newer request waits: this answer is dropped, and the loop reads the newer one.
    if (request != state.asked) continue;
    state.done = std::move(cover);
    state.answered = request;
    state.ready.notify_all();
  }
}
