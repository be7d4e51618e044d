/*
 * Holds the rules behind editing sources and receivers, apart from the message boxes free of any
 * user interface: codes for list items, bar heights, level totals, copies and directivity files.
 * For an edited point source, ClassifyPointSourceChange grades the difference from the stored one,
 * and ConfirmSourceChange uses that grade to decide whether to ask and which calculation files are
 * at stake. Most functions work on their arguments alone; ConfirmSourceChange needs the global
 * SourceList.
 */
#include "sources/SourceEditing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "room/AcousticHelpers.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"

namespace telvo {

// Packs list position and kind into one number: index 4 gives 50 for a source and 51 for a
// receiver.
int32_t ItemCode(int ListIndex, bool Receiver) { return (ListIndex + 1) * 10 + (Receiver ? 1 : 0); }

TItemCodeItem DecodeItemCode(int32_t Code) {
  // The last digit is 0 or 1, so rounding a tenth of the code finds the position: 51 gives 5.1,
  // then 5, then index 4. The tens are even, so an odd code means a receiver.
  return {static_cast<int>(std::nearbyint(Code * 0.1)) - 1, (Code & 1) != 0};
}

SetOfTFiles SourceCalcKinds() {
  return {TFiles::RaysAndTransitionOrder, TFiles::LocalSouDir, TFiles::His, TFiles::HisHit, TFiles::IMSTree,
          TFiles::Ill};
}

SetOfTFiles AllResultKinds() {
  // The ranges follow the order of TFiles: an enumerator inserted within them is included as well.
  return SetOfTFiles::Range(TFiles::Est, TFiles::MSource) + SetOfTFiles::Range(TFiles::ParOld, TFiles::WavBRIR) +
         SetOfTFiles{TFiles::QRv};
}

SetOfTFiles MatrixKinds() { return {TFiles::_3DMatrix}; }

// ---- the list --------------------------------------------------------------------------------

int SpectrumBarHeight(int CellHeight, double Power, double MinSpectrum, double MaxSpectrum) {
  const double Range = MaxSpectrum - MinSpectrum;
  // A scale with no width gives no bar instead of a division by zero.
  const double f = Range < 1e-5 ? 0 : (Power - MinSpectrum) / Range;
  return static_cast<int>(std::nearbyint((CellHeight - 1) * 0.9 * f));
}

void SpectrumScale(const TSourceList& Sources, double& MinSpectrum, double& MaxSpectrum) {
  Sources.GetMinMaxSpectrumScale(MinSpectrum, MaxSpectrum);
  // No source with a power: an empty scale draws no bars.
  if (!std::isfinite(MaxSpectrum)) MaxSpectrum = 0;
  // Replaces the minimum found above, so the scale has the same width for each list and hangs from
  // the loudest value.
  MinSpectrum = MaxSpectrum - SpectrumScaleRange;
}

// When the list is full the user is told and Number stays as it was; otherwise the list chooses
// it.
bool OkToAddSource(const TSourceList& Sources, int32_t& Number) {
  if (Sources.GetCount() >= MaxSources) {
    ShowMessageDlg("Can't add more than " + std::to_string(MaxSources) + " sources", TMsgDlgType::mtInformation,
                   mbOK);
    return false;
  }
  return Sources.GetUserNumberToAdd(Number);
}

namespace {

// Clones the item, gives it the new number and hands it to the list. The result is null for an
// index outside the list or an item of another type. The pointer returned does not own the copy.
template <class TItem, class TList>
TItem* AddCopy(TList& List, int ListIndex, int32_t Number) {
  if (ListIndex < 0 || ListIndex >= List.GetCount()) return nullptr;
  const TNumberedItemObj* Original = List.Item(ListIndex);
  auto Clone = TyqStreamable::CreateClone(*Original);
  auto* Item = dynamic_cast<TItem*>(Clone.get());
  // Clone still owns the object here, so a copy of the wrong type is freed on return.
  if (Item == nullptr) return nullptr;
  Item->Number = Number;
  const std::string Description = Item->Description;
  // The cast that succeeded above shows the object's type, so this static one holds.
  std::unique_ptr<TNumberedItemObj> Owned(static_cast<TNumberedItemObj*>(Clone.release()));
  List.AddNumberedItem(Description, std::move(Owned));
  return Item;
}

}  // namespace

TAbstractSourceObj* AddSourceCopy(TSourceList& Sources, int ListIndex, int32_t Number) {
  TAbstractSourceObj* S = AddCopy<TAbstractSourceObj>(Sources, ListIndex, Number);
  // A copy is off in every job.
  if (S != nullptr) S->Active.fill(false);
  return S;
}

TReceiverPositionObj* AddReceiverCopy(TReceiverList& Receivers, int ListIndex, int32_t Number) {
  return AddCopy<TReceiverPositionObj>(Receivers, ListIndex, Number);
}

// Brings a folder to one form for comparing: "Speakers\Big/Box.CF1" gives "speakers/big/", and a
// bare file name gives an empty text.
std::string DirectivityFolderPart(const std::string& SourceType) {
  const auto Slash = SourceType.find_last_of("\\/");
  std::string Folder = Slash == std::string::npos ? std::string() : SourceType.substr(0, Slash + 1);
  // tolower is undefined for negative values, which plain char can hold, hence the unsigned step.
  for (char& C : Folder) C = C == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Folder;
}

bool SameDirectivityFolder(const std::string& A, const std::string& B) {
  return DirectivityFolderPart(A) == DirectivityFolderPart(B);
}

// Adds the bands as energies, not as decibels: eight bands of 60 dB with no weighting give about
// 69 dB.
double BandTotal(const TSFreqArr& Levels, const TFreqArr& Weighting) {
  double Sum = 0;
  for (int i = 1; i <= 8; ++i) Sum += std::pow(10.0, (Levels[i] + Weighting[i]) / 10.0);
  return 10 * Log10OrFloor(Sum);
}

// ---- the point source editor -----------------------------------------------------------------

TPointSourceLevels RecalcPower(double Gain, const TSFreqArr& FilePower, const TSFreqArr& FileSpl,
                               const TFreqArr& EQ, const TSFreqArr& AirAttenuation,
                               const TFreqArr& AWeighting) {
  TPointSourceLevels L;
  int n = 0;
  for (int i = 1; i <= 8; ++i) {
    L.SoundPower[i] = static_cast<float>(Gain + FilePower[i] + EQ[i]);
    L.SplOnAxis[i] = static_cast<float>(Gain + FileSpl[i] + EQ[i] + 10 * AirAttenuation[i]);
    // Bands at -99 or below in the file's power do not count towards the averages.
    if (FilePower[i] > -99) ++n;
  }
  // Avoids the logarithm of zero when no band counts.
  if (n == 0) n = 8;
  const double Ln = 10 * std::log10(static_cast<double>(n));
  L.TotalPower = BandTotal(L.SoundPower, TFreqArr{});
  L.TotalPowerA = BandTotal(L.SoundPower, AWeighting);
  L.TotalSpl = BandTotal(L.SplOnAxis, TFreqArr{});
  L.TotalSplA = BandTotal(L.SplOnAxis, AWeighting);
  // The average spreads the total over the counted bands: four bands of 80 dB total about 86 dB,
  // less 6 dB gives 80 again.
  L.AverageSpl = L.TotalSpl - Ln;
  L.AverageSplA = L.TotalSplA - Ln;
  return L;
}

// Tests from the gravest change down and returns the first that applies, so a source both moved
// and renamed counts as moved.
TPointSourceChange ClassifyPointSourceChange(const TPointSourceObj& Stored, const TPointSourceObj& Edited) {
  // The comparison is made in user units, so that rounding of the displayed value does not count
  // as a move.
  const bool Moved = UserValueDiffers(Stored.AbsPosition.x, RoundToUserUnits(Edited.AbsPosition.x)) ||
                     UserValueDiffers(Stored.AbsPosition.y, RoundToUserUnits(Edited.AbsPosition.y)) ||
                     UserValueDiffers(Stored.AbsPosition.z, RoundToUserUnits(Edited.AbsPosition.z));
  if (Moved) return TPointSourceChange::Position;
  // Only the file name decides here, regardless of case; the same name in another folder ends as
  // StoreOnly.
  auto FileName = [](const std::string& T) {
    const auto Slash = T.find_last_of("\\/");
    std::string N = Slash == std::string::npos ? T : T.substr(Slash + 1);
    for (char& C : N) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return N;
  };
  const bool Same = FileName(Stored.SourceType) == FileName(Edited.SourceType) && Stored.Delay == Edited.Delay &&
                    Stored.Gain == Edited.Gain && Stored.Azimuth == Edited.Azimuth &&
                    Stored.Elevation == Edited.Elevation && Stored.Rotation == Edited.Rotation &&
                    Stored.EQ == Edited.EQ;
  if (!Same) return TPointSourceChange::Other;
  if (Stored.Description == Edited.Description && SameDirectivityFolder(Stored.SourceType, Edited.SourceType))
    return TPointSourceChange::None;
  return TPointSourceChange::StoreOnly;
}

// True means that the change may be stored. LevelKinds matters for Other alone; a move always puts
// the calculation and result kinds at stake.
bool ConfirmSourceChange(TPointSourceChange Change, int32_t Number, const SetOfTFiles& LevelKinds,
                         TconfOvrWriteFiles Mode) {
  const std::string Question = "Save modifications to source " + std::to_string(Number) + "?";
  switch (Change) {
    case TPointSourceChange::None:
      // Nothing differs, so there is nothing to save or to ask.
      return false;
    case TPointSourceChange::StoreOnly:
      return true;
    case TPointSourceChange::Position:
      return SourceList->ConfirmOverwriteCalcAndResultFiles(SourceCalcKinds() + AllResultKinds(), Number, Question,
                                                            Mode) == mrYes;
    case TPointSourceChange::Other:
      return SourceList->ConfirmOverwriteCalcAndResultFiles(LevelKinds, Number, Question, Mode) == mrYes;
  }
  return false;
}

// Lists the files of the chosen families by extension and size. Families is indexed by
// TKind::Family. A folder that cannot be opened gives an empty list, because the error code keeps
// the iterator from throwing.
std::vector<std::string> ListDirectivityFilesOfFamilies(const std::string& Folder, const std::array<bool, 4>& Families) {
  struct TKind {
    const char* Ext;
    int Family;
    int64_t Size;  // > 0: exact size; < 0: at least -Size; 0: any
  };
  static constexpr TKind Kinds[] = {
      {".So8", 0, 22576}, {".SoCF1Tab", 0, -33888}, {".SoCF2Tab", 0, -334128},
      {".CF1", 1, -33792}, {".CF2", 2, -334032},   {".LOB", 3, 0},
  };
  const auto EndsWith = [](const std::string& S, const std::string& End) {
    return S.size() >= End.size() && AsciiLowerCase(S.substr(S.size() - End.size())) == AsciiLowerCase(End);
  };
  std::vector<std::string> Files;
  std::error_code Ec;
  for (const auto& E : std::filesystem::directory_iterator(Folder, Ec)) {
    if (!E.is_regular_file(Ec)) continue;
    const std::string Name = E.path().filename().string();
    for (const TKind& K : Kinds) {
      if (!Families[static_cast<std::size_t>(K.Family)] || !EndsWith(Name, K.Ext)) continue;
      const auto Size = static_cast<int64_t>(E.file_size(Ec));
      // A size that cannot be read arrives as -1 and fails either test, even for the kind that
      // takes any size.
      const bool SizeOk = K.Size > 0 ? Size == K.Size : Size >= -K.Size;
      // A .LOB file is listed only with an .spk file of the same base name beside it.
      const bool PartnerOk =
          K.Family != 3 || platform::FileExistsCI(Folder + "/" + Name.substr(0, Name.size() - 4) + ".spk");
      if (SizeOk && PartnerOk) Files.push_back(Name);
    }
  }
  std::vector<int> Order(Files.size());
  for (std::size_t i = 0; i < Order.size(); ++i) Order[i] = static_cast<int>(i);
  // CompareStringsLogical takes positions in Files, so the sort moves indices and leaves Files
  // unchanged while it runs.
  std::sort(Order.begin(), Order.end(), [&Files](int a, int b) { return CompareStringsLogical(Files, a, b) < 0; });
  std::vector<std::string> Sorted;
  for (int i : Order) Sorted.push_back(Files[static_cast<std::size_t>(i)]);
  return Sorted;
}

}  // namespace telvo
