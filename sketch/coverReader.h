#pragma once
// Tracks' covers read, decoded and prepared on a thread of their own, so that a large picture
// holds up no frame when a track starts.
//
// Threads: the constructor, ask, take and the destructor are the main thread's; the reader's
// thread (started on the first ask, joined by the destructor) runs prepare, which must touch
// nothing but the picture it is given.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework.h"

class lumetraCoverReader {
 public:
  // A track's cover: whether the track has one, whether it decoded, and what prepare made of it.
  struct Cover {
    bool found = false, decoded = false;
    std::vector<unsigned char> prepared;
  };
  // prepare turns a decoded cover into the pixels kept (and may leave the picture emptied).
  explicit lumetraCoverReader(std::function<void(ofImage&, std::vector<unsigned char>&)> prepare);
  ~lumetraCoverReader();
  lumetraCoverReader(const lumetraCoverReader&) = delete;
  lumetraCoverReader& operator=(const lumetraCoverReader&) = delete;

  // Reads soundFile's cover (ofSoundReadCoverArt's rules) in place of any asked for before.
  void ask(const std::string& soundFile);
  // The cover last asked for, once ready (wait: waits until it is); false when it is not ready
  // yet or was taken already.
  bool take(Cover& cover, bool wait);
  // A cover was asked for and not taken yet.
  bool pending() const;

 private:
  void run();

  struct {
    std::function<void(ofImage&, std::vector<unsigned char>&)> prepare;
    std::thread thread;
    mutable std::mutex lock;
    std::condition_variable wake;  // a request, or the end
    std::condition_variable ready;  // a cover prepared
    std::string wanted;             // the file asked for; "" none waiting
    unsigned asked = 0, answered = 0, taken = 0;  // request numbers
    bool ending = false;
    Cover done;  // the answer to request `answered`
  } state;
};
