#include "lumetra.h"

void lumetra::onStart() {
  ofSetBackdropColor(0, 0, 0);
  ofDisableFill();
  ofEnableLineSmoothing();
  ofEnableBlending();
  music.loadFile("fab.mp3", false);
  music.play();
  for (int i = 0; i < strandCount; ++i) {
    strandX[i] = ofRandomRange(0, 1000);
    strandRest[i] = ofRandomRange(400, 600);
  }
}

void lumetra::onUpdate() {
  const float* bands = ofSoundGetSpectrum(strandCount);
  for (int i = 0; i < strandCount; ++i) {
    const float top = strandRest[i] + bands[i] * -700.0f;
    strandTop[i] = top < 20 ? 20 : top;
  }
}

void lumetra::onDraw() {
  for (int i = 0; i < strandCount; ++i) {
    ofSetDrawColor(255, 0, 0);
    ofDisableFill();
    drawStrand(static_cast<int>(strandX[i]), static_cast<int>(strandTop[i]),
               static_cast<int>(1000.0f - strandTop[i]), i + 25);
    ofEnableFill();
    ofSetDrawColor(255, 255, 255, 20);
    ofPaintCircle(strandX[i], strandTop[i], 30);
    ofSetDrawColor(255, 255, 255, 125);
    ofPaintCircle(strandX[i], strandTop[i], 10);
    ofSetDrawColor(255, 0, 0, 225);
    ofPaintCircle(strandX[i], strandTop[i], 5);
  }
}

void lumetra::onPointerDown(int /*x*/, int y, int /*button*/) {
  for (int i = 0; i < strandCount; ++i) strandRest[i] = ofRandomRange(-100, 100) + y;
}

void lumetra::drawStrand(int x, int top, int height, int bulge) {
  const int q = height / 4;
  const int half = height / 2;
  const auto f = [](int v) { return static_cast<float>(v); };
  ofShapeBegin();
  ofShapeVertex(f(x), f(top));
  ofShapeBezierVertex(f(x), f(top), f(x - bulge), f(top + q), f(x), f(top + half));
  ofShapeBezierVertex(f(x), f(top + half), f(x + bulge), f(top + 3 * q), f(x), f(top + height));
  ofShapeVertex(f(x), f(top + height));
  ofShapeEnd(false);
}
