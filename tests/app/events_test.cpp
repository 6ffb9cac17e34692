/*
 * Tests the framework's event dispatch and the base application's default slots: listeners run in
 * the order added and can be removed one by one, a fired record is passed by reference rather than
 * copied, firing with no listeners is harmless, and every ofBaseApp slot can be called without
 * effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/baseApp.h"
#include "app/events.h"

namespace {
struct Recorder {
  std::vector<std::string> calls;
  const ofMouseEventArgs* lastArgs = nullptr;
  // Starts as a non-null marker so the test can see the sender set to null.
  const void* lastSender = reinterpret_cast<const void*>(1);

  void first(const void* sender, ofEventArgs&) {
    lastSender = sender;
    calls.push_back("first");
  }
  void second(ofEventArgs&) { calls.push_back("second"); }
  void third(ofEventArgs&) { calls.push_back("third"); }
  void mouse(ofMouseEventArgs& args) {
    lastArgs = &args;
    calls.push_back("mouse " + std::to_string(args.x) + "," + std::to_string(args.y) + " " +
                    std::to_string(args.button));
  }
};
}  // namespace

TEST(Events, ListenersRunInTheOrderAddedWithANullSender) {
  Recorder r;
  ofEventArgs args;
  appEvents.drawn += Poco::delegate(&r, &Recorder::first);
  appEvents.drawn += Poco::delegate(&r, &Recorder::second);
  appEvents.drawn += Poco::delegate(&r, &Recorder::third);
  ofFireEvent(appEvents.drawn, args);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"first", "second", "third"}));
  // ofFireEvent passes a null sender to listeners that take one.
  EXPECT_EQ(r.lastSender, nullptr);

  // Removing by an equal delegate removes that listener alone; the rest are removed at the end
  // because appEvents is shared by every test.
  appEvents.drawn -= Poco::delegate(&r, &Recorder::second);
  r.calls.clear();
  ofFireEvent(appEvents.drawn, args);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"first", "third"}));
  appEvents.drawn -= Poco::delegate(&r, &Recorder::first);
  appEvents.drawn -= Poco::delegate(&r, &Recorder::third);
}

TEST(Events, AReusedRecordIsSeenChangingByAListenerThatKeepsIt) {
  Recorder r;
  // Static so the record outlives the listener's kept pointer, like the one record a callback
  // reuses.
  static ofMouseEventArgs record;  // as a callback's one record
  appEvents.pointerDown += Poco::delegate(&r, &Recorder::mouse);
  record = {10, 20, 0};
  ofFireEvent(appEvents.pointerDown, record);
  const ofMouseEventArgs* kept = r.lastArgs;
  record = {30, 40, 2};
  ofFireEvent(appEvents.pointerDown, record);
  // The listener receives the record itself, not a copy, so the pointer kept from the first call
  // sees the second call's values.
  EXPECT_EQ(kept, r.lastArgs);
  EXPECT_EQ(kept->x, 30);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"mouse 10,20 0", "mouse 30,40 2"}));
  appEvents.pointerDown -= Poco::delegate(&r, &Recorder::mouse);
}

TEST(Events, AnEventWithoutListenersDoesNothing) {
  ofTouchEventArgs touch;
  ofFireEvent(appEvents.touch1, touch);
  // With nothing listening, the key record comes back unchanged.
  ofKeyEventArgs key{27};
  ofFireEvent(appEvents.keyDown, key);
  EXPECT_EQ(key.key, 27);
}

TEST(BaseApp, DefaultSlotsDoNothing) {
  ofBaseApp app;
  // A fresh application's pointer position starts at 0, 0.
  EXPECT_EQ(app.pointerX, 0);
  EXPECT_EQ(app.pointerY, 0);
  float samples[4] = {1, 2, 3, 4};
  app.onStart();
  app.onUpdate();
  app.onDraw();
  app.onExit();
  app.onResize(10, 10);
  app.onKeyDown(1);
  app.onKeyUp(1);
  app.onPointerMove(1, 2);
  app.onPointerDrag(1, 2, 0);
  app.onPointerDown(1, 2, 0);
  app.onPointerUp(1, 2, 0);
  app.onPointerUp();
  app.onAudioIn(samples, 2, 2);
  app.onAudioOut(samples, 2, 2);
  // The default audio output slot leaves the buffer untouched.
  EXPECT_EQ(samples[3], 4.0f);
}
