#pragma once
// The files of a room: one geometry file and the many files the program keeps beside it under
// the same base name. A numbered table of file kinds gives each kind its name ending (some kinds
// carry a source, job, measurement, convolution or mix number), and the bulk operations on top
// of it test, size, erase, clean, rename, copy and count a room's files. Also here: the 16-byte
// kind tags at the start of binary files, the material history and the file digest.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Stream.h"

namespace telvo {

// The assigned room's folder and file name without extension; empty while no room is assigned.
extern std::string RoomBaseName;
// The ending of the geometry file in use (".Par" or ".Sur").
extern std::string RoomGeometryExt;

// The kinds of room files. The values are fixed: sets of kinds and the order of the bulk
// operations depend on them.
enum class TFiles : uint8_t {
  Sur = 0,
  Parametric = 1,
  Bak = 2,
  TelvoOpen = 3,
  UpdateMaterials = 4,
  Bin = 5,
  Edges = 6,
  Tab = 7,
  InteriorExterior = 8,
  Notes = 9,
  Unused10 = 10,  // keeps the numbering; no file of this kind is ever made
  Dxf = 11,
  Skp = 12,
  Pcv = 13,
  PcvOGL = 14,
  Mat = 15,
  MatHistory = 16,
  MatHistoryList = 17,
  MBk = 18,
  Li8 = 19,
  SnapShot = 20,
  SouRecScript = 21,
  Pck = 22,
  PcEnergy = 23,
  PcS = 24,
  PcR = 25,
  PcJ = 26,
  PcG = 27,
  PcL = 28,
  PcA = 29,
  Afx = 30,
  RaysAndTransitionOrder = 31,
  LocalSouDir = 32,
  MeasuredOld = 33,
  MeasuredEx = 34,
  Est = 35,
  MFP = 36,
  Ene = 37,
  DecayRose = 38,
  Dietsch = 39,
  Dns = 40,
  Ely = 41,
  Spectrum = 42,
  DiffrLines = 43,
  GrdOld = 44,
  GrdEx = 45,
  SPLDirect = 46,
  MPtOld = 47,
  MPtEx = 48,
  _3DMatrix = 49,
  MSource = 50,
  MSourceActive = 51,
  ParOld = 52,
  ParEx = 53,
  ST = 54,
  Binaural = 55,
  BFormat = 56,
  SurRound = 57,
  IACC = 58,
  LeftSim = 59,
  RightSim = 60,
  WavBRIR = 61,
  ConvBinauralWavResult = 62,
  CombBinauralWavResult = 63,
  ConvBFormatWavResult = 64,
  CombBFormatWavResult = 65,
  ConvSurRoundWavResult = 66,
  CombSurRoundWavResult = 67,
  His = 68,
  HisHit = 69,
  IMSTree = 70,
  QRv = 71,
  QRvBackUp = 72,
  Ill = 73,
  Targets = 74,
};

constexpr int FileKindCount = 75;

// A set of file kinds: bit n of byte n / 8 is kind n.
struct SetOfTFiles {
  uint8_t Bits[10] = {};

  constexpr SetOfTFiles() = default;
  constexpr SetOfTFiles(std::initializer_list<TFiles> Kinds) {
    for (TFiles K : Kinds) Include(K);
  }
  // Every kind from First to Last.
  static constexpr SetOfTFiles Range(TFiles First, TFiles Last) {
    SetOfTFiles S;
    for (int K = static_cast<int>(First); K <= static_cast<int>(Last); ++K)
      S.Include(static_cast<TFiles>(K));
    return S;
  }

  constexpr void Include(TFiles K) {
    const int N = static_cast<int>(K);
    Bits[N / 8] = static_cast<uint8_t>(Bits[N / 8] | (1u << (N % 8)));
  }
  constexpr void Exclude(TFiles K) {
    const int N = static_cast<int>(K);
    Bits[N / 8] = static_cast<uint8_t>(Bits[N / 8] & ~(1u << (N % 8)));
  }
  constexpr bool Contains(TFiles K) const {
    const int N = static_cast<int>(K);
    return N >= 0 && N < FileKindCount && (Bits[N / 8] >> (N % 8) & 1u) != 0;
  }
  constexpr SetOfTFiles operator+(const SetOfTFiles& O) const {
    SetOfTFiles S;
    for (int I = 0; I < 10; ++I) S.Bits[I] = static_cast<uint8_t>(Bits[I] | O.Bits[I]);
    return S;
  }
  constexpr SetOfTFiles operator-(const SetOfTFiles& O) const {
    SetOfTFiles S;
    for (int I = 0; I < 10; ++I) S.Bits[I] = static_cast<uint8_t>(Bits[I] & ~O.Bits[I]);
    return S;
  }
  constexpr bool operator==(const SetOfTFiles&) const = default;
};
static_assert(sizeof(SetOfTFiles) == 10);

// The kind classes of the bulk operations. A kind in the room class counts as a room file even
// when another class holds it too.
extern const SetOfTFiles RoomFileKinds;         // numbers: none (33 and 34: 1..1000)
extern const SetOfTFiles SourceFileKinds;       // 1..1000
extern const SetOfTFiles JobFileKinds;          // 1..1000
extern const SetOfTFiles ConvolutionFileKinds;  // 1..1000
extern const SetOfTFiles MixFileKinds;          // 1..50
// The calculation files (counted as such unless they are room files).
extern const SetOfTFiles CalculationFileKinds;
// Every kind but RaysAndTransitionOrder: erasing this set erases a room as a whole.
extern const SetOfTFiles AllFileKinds;

// The room's files have numbers up to these.
constexpr int MaxFileNumber = 1000;
constexpr int MaxMixNumber = 50;
constexpr int MaxMaterialHistory = 10;

// 2 digits below 100, 3 below 1000, else 5, with leading zeros.
std::string FileNumberText(int Number);
// The name ending of a kind; Number is ignored by kinds without a number.
std::string FileExtOfKind(TFiles Kind, int Number);
// RoomBaseName + the ending, spelled as the program writes it.
std::string RoomFileNameOfKind(TFiles Kind, int Number);
// The room file exists (under any letter case).
bool FileOfKindExists(TFiles Kind, int Number);
// Its size in bytes; 0 when missing.
int64_t FileSizeOfKind(TFiles Kind, int Number);
// Erases the room file after the open windows let go of it. True when it is gone (or was never
// there); False when it cannot be erased.
bool EraseFileOfKind(TFiles Kind, int Number);
// Erases the room file when it is shorter than 8 bytes (a file that was never written);
// errors are ignored.
void EraseEmptyFileOfKind(TFiles Kind, int Number);

// The bulk operations below look for the kinds in order, from Sur to Targets, under these
// numbers: the class numbers above, MatHistory 1..10, Bak without a number, LocalSouDir,
// MSourceActive and QRvBackUp 1..1000. So a room's history, targets, geometry backup and
// per-source extras go along when it is renamed or copied, and go when it is erased.

// Erases the geometry caches, so they are built anew, and every room file of a class (kinds
// up to Ill) that is shorter than 8 bytes.
void CleanRoomFiles();
// Moves every file of the room to NewBase and makes NewBase the room's base name. A file whose
// new name is taken stays where it is.
void RenameRoomFiles(const std::string& NewBase);

// What the copy run reports besides the sizes of the files it copied.
constexpr int64_t CopyProgressFailed = -1;
constexpr int64_t CopyProgressCancelled = -2;
constexpr int64_t CopyProgressFinished = -3;
using TCopyProgress = std::function<void(int64_t Value)>;

// Copies the files of Kinds of the room SourceBase to NewBase (whose files of those kinds the
// caller has erased first). Progress gets the size of each copied file, then exactly one of the
// three reports above. Cancel is read before every file and between the blocks of a large one;
// a file cut short by it is not left behind. SourceBase is the caller's own, so that a copy on a
// worker does not follow RoomBaseName.
void CopyRoomFiles(const SetOfTFiles& Kinds, const std::string& SourceBase,
                   const std::string& NewBase, const TCopyProgress& Progress,
                   const std::atomic<bool>& Cancel);
// The same from the assigned room.
void CopyRoomFiles(const SetOfTFiles& Kinds, const std::string& NewBase,
                   const TCopyProgress& Progress, const std::atomic<bool>& Cancel);

// Counts the existing files of Kinds and their sizes by class: room files (with the geometry
// backup); result files (source results with their backups and active-source lists, and job
// results); calculation files. Auralisation wave outputs are not counted here (the copy window
// counts them from the auralisation lists).
void CountRoomFiles(const SetOfTFiles& Kinds, int64_t& RoomBytes, int32_t& RoomCount,
                    int32_t& ResultCount, int64_t& ResultBytes, int32_t& CalcCount,
                    int64_t& CalcBytes);

// Erases the room's files of Kinds. Kinds equal to AllFileKinds erases the room as a whole; the
// user's own files then go to the trash instead.
void EraseRoomFiles(const SetOfTFiles& Kinds);

// Keeps a copy of the room's material file as one of ten history files (a free slot, else the
// oldest) and records Description for it in the history list.
void SaveMaterialHistory(const std::string& Description);

// Tells every open window that the files of job Number are about to go, so that a window
// showing one closes it first. The main window installs it.
using TJobFilesErasedHandler = std::function<void(int Number)>;
void SetJobFilesErasedHandler(TJobFilesErasedHandler Handler);

// The source list's erase of room files (it also stops the player and lets windows go of the
// files), installed by room assignment while the room's source list exists: Number is a
// source's user number (a history slot for MatHistory), 0 for every source and job.
using TRoomFilesEraser = std::function<void(const SetOfTFiles& Kinds, int Number)>;
void SetRoomFilesEraser(TRoomFilesEraser Eraser);
// Erases through the installed eraser. Without one the files are erased directly: Number 0
// erases the kinds over all their numbers (EraseRoomFiles), else the files of that number.
void EraseRoomFilesThroughEraser(const SetOfTFiles& Kinds, int Number);

// The room's folder read once, for the many look-ups of a bulk operation: a look-up through
// the resolver reads the folder again for every name that is missing. It does not see files
// made or erased after it was read.
class TRoomFolder {
 public:
  explicit TRoomFolder(const std::string& Base);
  // The existing files of the room with this ending, ignoring case; the exact spelling first.
  std::vector<std::string> Find(const std::string& Ending) const;
  std::string FindFirst(const std::string& Ending) const;

 private:
  std::string FBaseName;
  std::string FPrefix;
  std::unordered_map<std::string, std::vector<std::string>> FEntries;
};

// A 16-byte kind tag in the binary layout of a GUID: D1, D2, D3 little-endian, then D4.
#pragma pack(push, 1)
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
};
#pragma pack(pop)
static_assert(sizeof(TGUID) == 16);
static_assert(offsetof(TGUID, D2) == 4 && offsetof(TGUID, D3) == 6 && offsetof(TGUID, D4) == 8);

// The tag that the tagged binary room files begin with (material assignments, auralisation
// lists, job list, source and receiver lists, point responses), bytes in file order. It only
// tells the current layout from older ones.
extern const std::array<uint8_t, 16> RoomFileFormatTag;

// The 16 bytes of the tag as files hold them.
std::array<uint8_t, 16> GUIDBytes(const TGUID& Tag);
void WriteGUIDTag(TStream& F, const TGUID& Tag);
// False without reading when the file is 16 bytes long or shorter. Otherwise reads 16 bytes and
// compares them with Tag; on a mismatch the position goes back, so an untagged file is read from
// where it was, in its oldest layout.
bool ReadGUIDTag(TStream& F, const TGUID& Tag);

// SHA-1 of the file's bytes as 40 upper-case hexadecimal digits; empty when it cannot be read.
std::string FileSHA1Hex(const std::string& FileName);
// The file's last-write time; the clock's epoch when the file is missing.
std::chrono::system_clock::time_point FileDateTime(const std::string& FileName);

// The sub-folder of the common data folder with the default parameter definitions:
// "/RoomAcousticsParameters" + the major version (integer part of Version).
std::string RoomAcousticsParametersFolderName(double Version);
// The same for this program's version (the ProgramVersion global).
std::string RoomAcousticsParametersFolderName();

// The folders inside a room archive that hold the room's outside files.
std::string ArchiveFolderOfColorFiles(const std::string& RoomFile);
std::string ArchiveFolderOfHeadphoneFiles(const std::string& RoomFile);
std::string ArchiveFolderOfDirectivityFiles(const std::string& RoomFile);
std::string ArchiveFolderOfWaveFiles(const std::string& RoomFile);

}  // namespace telvo
