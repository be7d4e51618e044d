/*
 * Moves source energies, levels and powers between files and arrays indexed by source, receiver
 * and band. The binary energy file is checked in full before its energies become decibels in the
 * caller's array. The text files are built as lists of tab-separated lines and handed to
 * WriteExportLines; of these, only the powers file is also read back here. The functions keep no
 * state of their own between calls, but the file names follow the shared RoomBaseName.
 */
#include "optimisation/sourcepower/SourcePowerFiles.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterResultFiles.h"
#include "platform/FileResolver.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

constexpr float NoLevelF = -std::numeric_limits<float>::infinity();

std::string PowerWord(double v) {
  if (std::isnan(v) || v < -200.0) return "-";
  return FloatToStrFixed(2, v);
}

// A file that cannot be opened gives the same empty text as an empty file, so
// ReadSourcesPowersFile then fills in no powers and reports nothing.
std::string ReadWholeTextFile(const std::string& FileName) {
  std::ifstream F(platform::ResolveFileName(FileName), std::ios::binary);
  if (!F) return {};
  return std::string(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
}

}  // namespace

std::string ReadSouRecSPL0File(const std::string& FileName, int32_t RoomReceivers,
                               const std::vector<int32_t>& SourceUserNos,
                               const std::vector<int32_t>& ReceiverPos, TSouRecSimulatedSPL& SPL) {
  const std::string Head =
      "TPowerSourceEstimatorForm.ReadSouRecSPL0File Error -> MultiResponse file :\r\n" + FileName;
  if (!platform::FileExistsCI(FileName)) return Head + " does not exist";
  const int64_t Sources = static_cast<int64_t>(SourceUserNos.size());
  // Four bytes for the count, then 36 per entry: a 4-byte user number and eight 4-byte floats.
  // Three receivers and two sources need 4 + 3 * 2 * 36 = 220 bytes. The product is formed in 64
  // bits so that large rooms do not overflow it.
  const int64_t Expected = 4 + int64_t{RoomReceivers} * Sources * 36;
  TMemoryStream F;
  try {
    F.LoadFromFile(platform::ResolveFileName(FileName));
  } catch (const std::exception& E) {
    return Head + " cannot be read: " + E.what();
  }
  // The exact length is checked before the list is sized and filled, so the reads below cannot run
  // past the end of the file.
  if (F.Size() != Expected)
    return Head + fmt::format(" has {} bytes where {} receivers and {} sources need {}", F.Size(),
                              RoomReceivers, Sources, Expected);
  const auto Count = F.ReadValue<int32_t>();
  if (Count != Sources)
    return Head + fmt::format(" holds {} sources where the job has {}", Count, Sources);
  // Read all first: a file that fails a check leaves SPL untouched.
  std::vector<TSourceEnergyEntry> Entries(static_cast<size_t>(RoomReceivers * Sources));
  // Entries lie receiver by receiver, so the error text derives the receiver from the entry's
  // index: with two sources, index 5 gives 5 / 2 + 1 = 3, counted from 1.
  for (auto& Entry : Entries) {
    Entry.UserSourceNum = F.ReadValue<int32_t>();
    for (int b = 1; b <= SourcePowerBands; ++b) {
      Entry.Energy[b] = F.ReadValue<float>();
      // NaN stands for a missing value downstream; an infinite energy would become +inf dB.
      if (std::isinf(Entry.Energy[b]))
        return Head + fmt::format(" holds an infinite energy of source {} at receiver {}", Entry.UserSourceNum,
                                  (&Entry - Entries.data()) / Sources + 1);
    }
  }
  // The sources must come in the same order at every receiver, because the storing loop below
  // takes the source position from the entry's place and not from its user number.
  for (int64_t r = 0; r < RoomReceivers; ++r)
    for (int64_t s = 0; s < Sources; ++s) {
      const int32_t UserNo = Entries[static_cast<size_t>(r * Sources + s)].UserSourceNum;
      if (UserNo != SourceUserNos[static_cast<size_t>(s)])
        return Head + fmt::format(" holds source {} where source {} was expected", UserNo,
                                  SourceUserNos[static_cast<size_t>(s)]);
    }
  for (int32_t r = 0; r < RoomReceivers; ++r) {
    // A receiver beyond the end of ReceiverPos counts as skipped, so a short list is allowed.
    const int32_t Pos = r < static_cast<int32_t>(ReceiverPos.size()) ? ReceiverPos[r] : -1;
    if (Pos < 0) continue;
    for (int64_t s = 0; s < Sources; ++s) {
      const TSourceEnergyEntry& Entry = Entries[static_cast<size_t>(r * Sources + s)];
      for (int b = 1; b <= SourcePowerBands; ++b) {
        const float e = Entry.Energy[b];
        // An energy of 0.001 becomes -30 dB. NaN passes through the logarithm as NaN; zero and
        // negative energies become minus infinity, since the logarithm of a negative one would
        // give NaN and pass for a missing value.
        SPL[static_cast<size_t>(s)][static_cast<size_t>(Pos)][b] =
            (e > 0 || std::isnan(e)) ? 10.0f * std::log10(e) : NoLevelF;
      }
    }
  }
  return {};
}

void WriteSourcesPowersFile(const std::string& FileName, const std::vector<int32_t>& UserNos,
                            const TArrOfSPL& Levels) {
  std::vector<std::string> Lines;
  for (size_t i = 0; i < UserNos.size(); ++i) {
    // The Source line has to come before its Power line: the reader gives a Power line to the
    // source named last.
    Lines.push_back(fmt::format("Source\t{}", UserNos[i]));
    std::string Line = "Power\t";
    for (int b = 1; b <= SourcePowerBands; ++b) Line += PowerWord(Levels[i][b]) + "\t";
    Lines.push_back(Line);
  }
  WriteExportLines(FileName, Lines, std::nullopt);
}

TArrOfSPL ReadSourcesPowersFile(const std::string& FileName, int32_t SourcesNo,
                                const std::function<int32_t(int32_t UserNo)>& PosOfUserNo) {
  TArrOfSPL Powers(static_cast<size_t>(SourcesNo), NoLevels());
  const TCharSet Tab = MakeCharSet("\t");
  int32_t Pos = -1;
  for (const std::string& Raw : SplitLines(ReadWholeTextFile(FileName))) {
    // Upper case makes the keywords match in any spelling of case.
    const std::string Line = AsciiUpperCase(TrimLeftStr(Raw));
    if (Line.empty() || Line[0] == '#') continue;
    const std::string First = ExtractWord(1, Line, Tab);
    if (First == "SOURCE") {
      double UserNo = 0;
      // Forgetting the previous source first means that the Power line of an unknown, unreadable
      // or fractional number (such as 3.5) is skipped instead of overwriting the source before it.
      Pos = -1;
      if (ExtractWordDouble(2, Line, Tab, UserNo) && UserNo == std::trunc(UserNo)) {
        const int32_t P = PosOfUserNo(static_cast<int32_t>(UserNo));
        if (P >= 0 && P < SourcesNo) Pos = P;
      }
    } else if (First == "POWER" && Pos >= 0) {
      // Word 1 is the keyword, so band b is word b + 1. A word that does not parse sets its band
      // to minus infinity, and a later Power line for the same source replaces all bands.
      for (int b = 1; b <= SourcePowerBands; ++b) {
        float v = 0;
        Powers[static_cast<size_t>(Pos)][b] =
            ExtractWordSingleComma(b + 1, Line, Tab, v) ? v : NoLevelF;
      }
    }
  }
  return Powers;
}

void WriteFakeMeasurementFile(const std::string& FileName,
                              const std::vector<int32_t>& ReceiverUserNos,
                              const TSouRecSimulatedSPL& SPL) {
  std::vector<std::string> Lines;
  for (size_t j = 0; j < ReceiverUserNos.size(); ++j) {
    Lines.push_back(fmt::format("Receiver\t{}", ReceiverUserNos[j]));
    std::string Line = "SPL\t";
    for (int b = 1; b <= SourcePowerBands; ++b) {
      // Levels add as energies: two sources at 60 dB give 2 * 10^6, which is 63.01 dB. When no
      // source contributes, the sum stays 0 and a dash is written instead of its logarithm.
      double Sum = 0;
      for (const auto& Source : SPL)
        if (!IsNoLevel(Source[j][b])) Sum += std::pow(10.0, Source[j][b] / 10.0);
      Line += (Sum > 0 ? FloatToStrFixed(2, 10.0 * std::log10(Sum)) : std::string("-")) + "\t";
    }
    Lines.push_back(Line);
  }
  WriteExportLines(FileName, Lines, std::nullopt);
}

void WriteEstimatedPowersTable(const std::string& FileName, const std::vector<int32_t>& UserNos,
                               const TArrOfSPL& Powers) {
  std::vector<std::string> Lines = {
      "Sound power levels (dB)\t\t\t\t",
      "Source no./Band(Hz)\t63\t125\t250\t500\t1000\t2000\t4000\t8000"};
  for (size_t i = 0; i < UserNos.size(); ++i) {
    std::string Line = std::to_string(UserNos[i]);
    for (int b = 1; b <= SourcePowerBands; ++b) {
      const double v = Powers[i][b];
      Line += "\t";
      // Only minus infinity and NaN become a dash here; the -200 dB limit of PowerWord does not
      // apply. Other values are rounded to hundredths first: 93.456 gives 9346 and then 93.46.
      Line += (std::isinf(v) && v < 0) || std::isnan(v)
                  ? std::string("-")
                  : FloatToStrTrimmed(2, std::nearbyint(100.0 * v) * 0.01L);
    }
    Lines.push_back(Line);
  }
  WriteExportLines(FileName, Lines, GetTextEncoding());
}

void EnsureParameterDefinitionsFile() {
  try {
    // The object is built only for what its constructor does to the file; the definitions
    // themselves are discarded.
    const TTelvoParametersDefinitions Definitions(TParamParserState::ppsEdit,
                                                  RoomFileNameOfKind(TFiles::PcEnergy, 0));
  } catch (const std::exception&) {
    // The response run reads the file again and says what is wrong with it.
  }
}

std::string SourcesPowersFileName(int32_t JobNo) {
  return RoomBaseName + "SourcesPowers_JobNo" + std::to_string(JobNo) + ".txt";
}
std::string FakeMeasurementFileName(int32_t JobNo) {
  return RoomBaseName + "_Fake" + FileExtOfKind(TFiles::MeasuredEx, JobNo);
}
std::string EstimatedPowersTableFileName(int32_t JobNo) {
  return RoomBaseName + "_EstimatedPowersData_JobNo" + std::to_string(JobNo) + ".txt";
}

}  // namespace telvo
