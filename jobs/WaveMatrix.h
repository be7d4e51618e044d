#pragma once
// Whole multichannel wave files to and from a matrix, one row per channel and one column per
// sample, through the wave-file object; and the writer of a job's wave responses (binaural,
// B-format and surround), which stores them normalised to their peak with the factor that
// undoes it.

#include <cstdint>
#include <string>

#include "audio/WaveObject.h"
#include "parameters/SpectralRoutines.h"  // TRealMatrix

namespace telvo {

// The largest absolute value of the matrix; 0 for an empty one. Values that are no number are
// passed over.
double MatrixPeak(const TRealMatrix& Matrix);

// Every sample of the file times 1 / its attenuation factor (a factor of 0, stored with a silent
// response, reads as silence), and the file's sample rate. A file whose header cannot be read
// raises EReadError naming it, and Matrix is left as it was; so does a sample rate of 0 or one
// above the largest Integer. A file cut inside its samples reads as far as it holds whole
// frames, as wave files always do.
void ReadWaveFileToMatrix(const std::string& aFileName, TRealMatrix& Matrix, double& SampleRate);

// A new 16-bit file at Trunc(SampleRate), one channel per row (at most 256), channel mask 0:
// the values divided by P, the matrix's peak, with the attenuation factor 1 / P; an all-zero
// matrix is written as it is with the factor 1. The file takes its name only when complete;
// raises EWriteError when it cannot be written.
void WriteMatrixToWaveFile(const std::string& aFileName, const TRealMatrix& Matrix,
                           bool ApplyDither, double SampleRate);

// A job's wave response: the channels in file order, each sample times E = 1 / Peak, with the
// attenuation factor E x 32767 and no dither. Peak is the caller's (taken over the channels the
// response is normalised by, which need not be the written values); with a Peak of 0 the samples
// and the factor are 0. Written whole or not at all; raises EWriteError.
void WriteWaveResponse(const std::string& FileName, const TRealMatrix& Channels, double Peak,
                       int32_t SampleRate, uint32_t ChannelMask, TTelvoWaveFormat WaveOutFormat);

}  // namespace telvo
