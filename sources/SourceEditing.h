#pragma once
// What the source and receiver list window and the item editors decide without a window: the
// item codes that name a source or receiver by one number, the sound-power bars of the list,
// new numbers and copies, the level table of the point source editor, and whether an edited
// point source changed in a way that needs a question.

#include <array>
#include <cstdint>
#include <vector>
#include <string>

#include "core/Records.h"
#include "setup/FileKinds.h"
#include "sources/Sourcedf.h"

namespace telvo {

class TSourceList;
class TReceiverList;
enum class TconfOvrWriteFiles : uint8_t;

// ---- item codes ----
// (list index + 1) x 10, + 1 for a receiver.
int32_t ItemCode(int ListIndex, bool Receiver);
struct TItemCodeItem {
  int ListIndex = -1;
  bool Receiver = false;
};
TItemCodeItem DecodeItemCode(int32_t Code);

// ---- the file kinds the list window and the editors erase (the job list has the per-job ones) ----
SetOfTFiles SourceCalcKinds();
SetOfTFiles AllResultKinds();
SetOfTFiles MatrixKinds();

// ---- the list ----
inline constexpr int MaxSources = 1000;
inline constexpr double SpectrumScaleRange = 40;
// The height of a sound-power bar in a cell of CellHeight pixels: Round((h - 1) x 0.9 x f),
// f = (Power - Min) / (Max - Min), 0 when the range is below 1e-5.
int SpectrumBarHeight(int CellHeight, double Power, double MinSpectrum, double MaxSpectrum);
// The scale of the bars: the largest band power over all sources, and 40 dB below it.
void SpectrumScale(const TSourceList& Sources, double& MinSpectrum, double& MaxSpectrum);
// The lowest free source number; at 1000 sources says "Can't add more than 1000 sources" and
// returns False.
bool OkToAddSource(const TSourceList& Sources, int32_t& Number);
// A copy of the source at ListIndex under Number, off in every job, added to the list (not
// saved). nullptr for a bad index.
TAbstractSourceObj* AddSourceCopy(TSourceList& Sources, int ListIndex, int32_t Number);
TReceiverPositionObj* AddReceiverCopy(TReceiverList& Receivers, int ListIndex, int32_t Number);
// Directivity references of rooms made on Windows hold "\": folder parts are the same when
// they differ only in case and separator.
std::string DirectivityFolderPart(const std::string& SourceType);
bool SameDirectivityFolder(const std::string& A, const std::string& B);

// ---- the source editors' level tables ----
// 10 lg of the energy sum of bands 1..8, each with its weighting added; a zero sum gives the
// logarithm's floor (-9990).
double BandTotal(const TSFreqArr& Levels, const TFreqArr& Weighting);

// ---- the point source editor ----
// The directivity files in Folder of the families switched on (0 .So8 with the loudspeaker balloon
// tables, 1 .CF1, 2 .CF2, 3 .LOB with its .spk beside it), kept by their sizes, in natural order.
std::vector<std::string> ListDirectivityFilesOfFamilies(const std::string& Folder, const std::array<bool, 4>& Families);
struct TPointSourceLevels {
  TSFreqArr SoundPower{}, SplOnAxis{};
  // Totals in dB: power, SPL at 10 m and the average octave SPL at 10 m, linear and A-weighted.
  double TotalPower = 0, TotalPowerA = 0, TotalSpl = 0, TotalSplA = 0, AverageSpl = 0, AverageSplA = 0;
};
// FilePower and FileSpl: the directivity file's levels (-99: missing); AirAttenuation in dB per
// metre (negative); AWeighting in dB. The average divides by the bands the file has, or by 8.
TPointSourceLevels RecalcPower(double Gain, const TSFreqArr& FilePower, const TSFreqArr& FileSpl,
                               const TFreqArr& EQ, const TSFreqArr& AirAttenuation,
                               const TFreqArr& AWeighting);

enum class TPointSourceChange : uint8_t { None, StoreOnly, Position, Other };
// What closing the editor must do: nothing; store without a question (description or the
// directivity folder only); ask over calculation and all results (moved); ask over job results.
// Positions count as changed when they differ as shown in the user's unit.
TPointSourceChange ClassifyPointSourceChange(const TPointSourceObj& Stored, const TPointSourceObj& Edited);
// Whether a source editor that closes stores the change: a question through the room's source
// list over the files the change makes stale (calculation files and all results for Position,
// LevelKinds for Other); StoreOnly stores without one.
bool ConfirmSourceChange(TPointSourceChange Change, int32_t Number, const SetOfTFiles& LevelKinds,
                         TconfOvrWriteFiles Mode);

}  // namespace telvo
