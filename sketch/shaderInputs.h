#pragma once
// What a shader is given of the music, worked out once a frame from what is heard:
// - the analyser picture (512 x 2): row 0 the spectrum as a browser's audio analyser gives it
//   (2048-point FFT, Blackman window, magnitudes / 2048, smoothed 0.8 per frame, -100..-30 dB
//   as 0..1; the first 512 bins), row 1 the first 512 of the same 2048 samples (0.5 silence);
// - three 1D spectra of 1024 bins, low frequencies first: the FFT's magnitudes (a full-scale
//   sine is about 1), the same smoothed over 0.1 s of heard time, and that integrated over heard
//   seconds;
// - the 128 log bands in decibels (as --bands log reads them, 0..1) as a 128 x 1 picture;
// - the kick (1 at each strong low onset, 0 after 150 ms), the tempo and the beat phase.
// Everything is in heard time, so a render gives the same values for the same frame.
#include <memory>

#include "framework.h"

struct lumetraShaderInputsState;

class lumetraShaderInputs {
 public:
  static constexpr int analyserWidth = 512;
  static constexpr int fftBins = 1024;
  static constexpr int bandCount = 128;

  lumetraShaderInputs();
  ~lumetraShaderInputs();
  // Reads what is heard at heard moment `now` (seconds) and updates every input; the textures
  // need the drawing context.
  void update(double now);
  // The analyser picture, 512 x 2.
  const ofTexture& analyser() const;
  // The log bands, 128 x 1.
  const ofTexture& bands() const;
  // The OpenGL names of the 1D spectra: 0 plain, 1 smoothed, 2 integrated.
  unsigned int spectrum(int which) const;
  // 1 at a kick, falling to 0 over 150 ms of heard time.
  float kick() const;
  // Beats per minute, 0 while unknown.
  float tempo() const;
  // 0 on the beat, rising to 1 before the next.
  float beatPhase() const;

 private:
  std::unique_ptr<lumetraShaderInputsState> state;
};
