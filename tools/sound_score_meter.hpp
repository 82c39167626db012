// How loud the rendered sounds are, measured the way broadcast meters do
// (ITU-R BS.1770-4), so that our figures agree with ffmpeg's ebur128 filter:
//
//   integrated_loudness   K-weighted, gated mean over 400 ms blocks (LUFS);
//                         every channel counts once, so a mono file reads
//                         as its one channel, as ffmpeg reads it
//   true_peak             the largest magnitude between the samples too,
//                         found by 4x oversampling (dBTP)
#pragma once

#include <span>

namespace sound {

inline constexpr double SILENCE_LUFS = -70.0;  // the absolute gate: nothing quieter counts

// LUFS of interleaved samples; SILENCE_LUFS when no block passes the gates.
// A sound shorter than one block is measured as one block that holds it.
double integrated_loudness(std::span<const float> interleaved, int channels, long rate);

// dBTP of interleaved samples; -inf for silence.
double true_peak(std::span<const float> interleaved, int channels);

}  // namespace sound
