// Resampling on libsamplerate.

#include "measurement/Resample.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/Exceptions.h"
#include "jobs/WaveMatrix.h"

namespace telvo {

// The converter works on floats, so the samples lose precision on the way except for factor 1,
// which skips it. An empty signal, or one that rounds to no samples, gives an empty result.
std::vector<double> ResampleSignal(std::span<const double> Signal, double Factor,
                                   TResampleQuality Quality) {
  if (Factor == 1) return {Signal.begin(), Signal.end()};
  // Written as a negated range test so that a NaN factor, which fails both comparisons, is refused
  // too.
  if (!(Factor >= 1.0 / 256 && Factor <= 256))
    throw Exception("Cannot resample by a factor of " + std::to_string(Factor));
  const auto OutLength = static_cast<size_t>(std::nearbyint(Signal.size() * Factor));
  if (Signal.empty() || OutLength == 0) return {};
  std::vector<float> In(Signal.begin(), Signal.end());
  // The 16 spare frames give the converter room to deliver slightly more than the rounded length.
  // Any surplus is dropped below, and a shortfall stays zero at the end of Result.
  std::vector<float> Out(OutLength + 16, 0.0F);
  SRC_DATA Data{};
  Data.data_in = In.data();
  Data.input_frames = static_cast<long>(In.size());
  Data.data_out = Out.data();
  Data.output_frames = static_cast<long>(Out.size());
  Data.src_ratio = Factor;
  Data.end_of_input = 1;
  const int Converter = Quality == TResampleQuality::Best     ? SRC_SINC_BEST_QUALITY
                        : Quality == TResampleQuality::Medium ? SRC_SINC_MEDIUM_QUALITY
                                                              : SRC_SINC_FASTEST;
  const int Error = src_simple(&Data, Converter, 1);
  if (Error != 0) throw Exception(std::string("Resampling failed: ") + src_strerror(Error));
  std::vector<double> Result(OutLength, 0.0);
  const auto Made = std::min(static_cast<size_t>(Data.output_frames_gen), OutLength);
  std::copy_n(Out.begin(), Made, Result.begin());
  return Result;
}

std::vector<double> ReadFilterFileAtRate(const std::string& FileName, double Rate) {
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName)) return {};
  TRealMatrix Matrix;
  double FileRate = 0;
  ReadWaveFileToMatrix(FileName, Matrix, FileRate);
  if (Matrix.rows() == 0) return {};
  std::vector<double> Filter(Matrix.row(0).data(), Matrix.row(0).data() + Matrix.cols());
  const double Target = std::nearbyint(Rate);
  if (FileRate > 0 && FileRate != Target) {
    const double Factor = Target / FileRate;
    // Checked here although ResampleSignal has the same limits, so that the caller gets an
    // EReadError naming the file and both rates. From 48000 Hz to 100 Hz the factor is about 1/480
    // and is refused.
    if (!(Factor >= 1.0 / 256 && Factor <= 256))
      throw EReadError("The filter file " + FileName + " at " + std::to_string(std::lround(FileRate)) +
                       " Hz cannot be resampled to " + std::to_string(std::lround(Target)) + " Hz");
    Filter = ResampleSignal(Filter, Factor);
  }
  // Samples beyond the range of the converter's numbers come out infinite.
  if (!std::all_of(Filter.begin(), Filter.end(), [](double V) { return std::isfinite(V); }))
    throw EReadError("The filter file " + FileName + " holds samples that are not finite numbers");
  // A filter of zeros only has no first non-zero sample, so the whole of it is erased and the
  // result is empty.
  const auto First = std::find_if(Filter.begin(), Filter.end(), [](double V) { return V != 0; });
  Filter.erase(Filter.begin(), First);
  return Filter;
}

}  // namespace telvo
