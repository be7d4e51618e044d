/*
 * Moves whole wave files into and out of a matrix in a peak-normalised form: writing scales the
 * samples down and stores a factor in the header, and reading divides by that factor. The two
 * writers only work out the scale and the header values; one shared routine writes the frames to a
 * temporary file and renames it. The reader fills a matrix of its own and hands it over at the
 * end.
 */
#include "jobs/WaveMatrix.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "platform/FileResolver.h"

namespace telvo {

namespace {

// The header values that the matrix does not supply. The rate has no usable default, so both
// writers set it.
struct TWaveLayout {
  int32_t SampleRate = 0;
  TTelvoWaveFormat Format = wav16bitPCM;
  float AttenuationFactor = 1;
  bool ApplyDither = false;
  uint32_t ChannelMask = 0;
};

// Writes the rows of Matrix times Scale beside the file and gives the result the file's name
// only when every frame is on the disk; raises EWriteError otherwise, leaving no temporary file.
void WriteRows(const std::string& FileName, const TRealMatrix& Matrix, double Scale,
               const TWaveLayout& L) {
  const std::string Name = platform::ResolveFileNameForWriting(FileName);
  // Same folder as the target, so the final rename stays on one volume and need not copy data.
  const std::string Temporary = Name + ".tmp";
  const auto Fail = [&](const std::string& Why) {
    EraseFileQuiet(Temporary);
    throw EWriteError("The wave file " + Name + " cannot be written: " + Why);
  };
  if (Matrix.rows() < 1 || Matrix.rows() > MaxWaveChannels)
    Fail(std::to_string(Matrix.rows()) + " channels (1 to " + std::to_string(MaxWaveChannels) +
         " can be written)");
  try {
    TWAveObject W(Temporary, TWAveObject::fmCreate);
    if (!W.WriteHeader(L.SampleRate, static_cast<int>(Matrix.rows()), Matrix.cols(), L.Format,
                       L.AttenuationFactor, L.ApplyDither, L.ChannelMask))
      Fail("its header was refused");
    TOneSamplePerchannel Frame{};
    for (Eigen::Index N = 0; N < Matrix.cols(); ++N) {
      // A frame is one matrix column. Scaling is done in double and narrowed to Single afterwards.
      for (Eigen::Index C = 0; C < Matrix.rows(); ++C)
        Frame[static_cast<size_t>(C)] = static_cast<float>(Matrix(C, N) * Scale);
      if (!W.WriteSample(Frame)) Fail("writing sample " + std::to_string(N) + " failed");
    }
    W.Commit();
  } catch (const EWriteError&) {
    throw;
  } catch (const std::exception& E) {
    Fail(E.what());
  }
  // The writer went out of scope with the try block, so it no longer holds the temporary file when
  // the rename takes place.
  std::error_code Ec;
  std::filesystem::rename(Temporary, Name, Ec);
  if (Ec) Fail(Ec.message());
}

}  // namespace

double MatrixPeak(const TRealMatrix& Matrix) {
  double P = 0;
  // A NaN fails the comparison and so never becomes the peak.
  for (Eigen::Index R = 0; R < Matrix.rows(); ++R)
    for (Eigen::Index C = 0; C < Matrix.cols(); ++C)
      if (std::fabs(Matrix(R, C)) > P) P = std::fabs(Matrix(R, C));
  return P;
}

void ReadWaveFileToMatrix(const std::string& aFileName, TRealMatrix& Matrix, double& SampleRate) {
  const std::string Name = platform::ResolveFileName(aFileName);
  std::unique_ptr<TWAveObject> W;
  try {
    W = std::make_unique<TWAveObject>(Name,
                                      TWAveObject::fmOpenRead | TWAveObject::fmShareDenyWrite);
  } catch (const std::exception& E) {
    throw EReadError("The wave file " + Name + " cannot be opened: " + E.what());
  }
  if (!W->ReadHeader()) throw EReadError("The wave file " + Name + " has no readable header");
  // Every reader converts times and resamples by the rate: without one the samples mean nothing.
  if (W->SampleRate() <= 0)
    throw EReadError("The wave file " + Name + " has no sample rate above 0");
  const float Attenuation = W->AttenuationFactor;
  if (!AttenuationFactorIsUsable(Attenuation))
    throw EReadError("The wave file " + Name + " has a damaged attenuation factor");
  // A file written with peak 4 has the factor 0.25, so Scale is 4 and a stored 0.5 comes back as
  // 2. The factor 0 is handled apart to avoid a division by zero.
  const double Scale = Attenuation != 0 ? 1.0 / Attenuation : 0.0;
  // The header's frame count never exceeds what the file holds, so every read below finds its
  // bytes.
  TRealMatrix Read(W->NChannels(), W->NSamples());
  TOneSamplePerchannel Frame{};
  try {
    for (Eigen::Index N = 0; N < Read.cols(); ++N) {
      W->ReadSample(Frame);
      for (Eigen::Index C = 0; C < Read.rows(); ++C)
        Read(C, N) = Frame[static_cast<size_t>(C)] * Scale;
    }
  } catch (const std::exception& E) {
    throw EReadError("The wave file " + Name + " cannot be read: " + E.what());
  }
  // Both outputs are set only here, after the last read, so a failure above leaves the caller's
  // values unchanged.
  Matrix.swap(Read);
  SampleRate = W->SampleRate();
}

void WriteMatrixToWaveFile(const std::string& aFileName, const TRealMatrix& Matrix,
                           bool ApplyDither, double SampleRate) {
  // Written as a negation so that NaN is refused too. The upper bound is 2^31, which keeps the
  // cast to a 32-bit integer defined; 44100.7 becomes 44100.
  if (!(SampleRate >= 1 && SampleRate < 2147483648.0))
    throw EWriteError("The wave file " + aFileName + " cannot be written at a sample rate of " +
                      std::to_string(SampleRate) + " Hz");
  const double P = MatrixPeak(Matrix);
  // Silence has no peak to normalise by: it is written as it is.
  TWaveLayout L;
  L.SampleRate = static_cast<int32_t>(SampleRate);
  // The same 1 / P goes into the header and onto the samples, which is what lets the reader
  // restore the values.
  L.AttenuationFactor = P > 0 ? static_cast<float>(1.0 / P) : 1.0f;
  L.ApplyDither = ApplyDither;
  WriteRows(aFileName, Matrix, P > 0 ? 1.0 / P : 0.0, L);
}

void WriteWaveResponse(const std::string& FileName, const TRealMatrix& Channels, double Peak,
                       int32_t SampleRate, uint32_t ChannelMask, TTelvoWaveFormat WaveOutFormat) {
  // With Peak 2, E is 0.5: a sample of 2 is written as 1.0 and the factor is 16383.5. Samples
  // above the caller's Peak come out above 1.
  const double E = Peak > 0 ? 1.0 / Peak : 0.0;
  TWaveLayout L;
  L.SampleRate = SampleRate;
  L.Format = WaveOutFormat;
  L.AttenuationFactor = static_cast<float>(E * 32767.0);
  L.ChannelMask = ChannelMask;
  WriteRows(FileName, Channels, E, L);
}

}  // namespace telvo
