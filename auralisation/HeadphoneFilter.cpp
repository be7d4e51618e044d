/*
 * Convolves a left and a right response with the stored inverse filter of a headphone. The
 * headphone name is settled first, its extension is exchanged to find the filter file, and the
 * ears are replaced only after both convolutions have succeeded.
 */
#include "auralisation/HeadphoneFilter.h"

#include <algorithm>
#include <filesystem>

#include "auralisation/FftConvolution.h"
#include "core/Exceptions.h"
#include "jobs/WaveMatrix.h"
#include "platform/FileResolver.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

// The first one or two channels of the filter, each sample times 1 / the attenuation factor. A
// filter without samples or with nothing but zeros would wipe out the response: it is refused.
std::vector<std::vector<double>> ReadInverseFilter(const std::string& FileName) {
  TRealMatrix M;
  double SampleRate = 0;
  ReadWaveFileToMatrix(FileName, M, SampleRate);
  if (M.rows() < 1 || M.cols() < 1 || MatrixPeak(M) == 0)
    throw EReadError("The headphone filter " + FileName + " holds no filter");
  std::vector<std::vector<double>> Filter;
  // Further channels are ignored. With a single channel, front() and back() of the result are the
  // same filter, so both ears get it without a special case.
  for (Eigen::Index C = 0; C < std::min<Eigen::Index>(M.rows(), 2); ++C)
    Filter.emplace_back(M.row(C).data(), M.row(C).data() + M.cols());
  return Filter;
}

}  // namespace

std::string HeadphoneInverseFilterName(const std::string& HeadphoneFileName) {
  std::filesystem::path P(platform::NormalizeSeparators(HeadphoneFileName));
  P.replace_extension(".invEx1");
  return P.string();
}

bool ApplyHeadphoneInverseFilter(std::vector<double>& Left, std::vector<double>& Right,
                                 const std::string& FileName) {
  std::string Headphone = FileName;
  if (Headphone.empty()) {
    if (RunStrings.HeadPhoneFileName.empty()) return false;
    // With std::filesystem, an absolute HeadPhoneFileName replaces the folder instead of being
    // appended to it.
    Headphone = (std::filesystem::path(
                     platform::NormalizeSeparators(SetupStrings.DefaultDummyHeadAndHeadPhonesDir)) /
                 platform::NormalizeSeparators(RunStrings.HeadPhoneFileName))
                    .string();
  }
  const auto Filter = ReadInverseFilter(HeadphoneInverseFilterName(Headphone));
  // Both results go into new vectors first: if the second convolution throws, neither ear has been
  // changed.
  std::vector<double> NewLeft = FftConvolve(Left, Filter.front());
  std::vector<double> NewRight = FftConvolve(Right, Filter.back());
  Left.swap(NewLeft);
  Right.swap(NewRight);
  return true;
}

}  // namespace telvo
