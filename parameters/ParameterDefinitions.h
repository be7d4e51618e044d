#pragma once
// The room's set of room-acoustics parameters: the energy intervals (named time windows of the
// energy response, per kind of receiving pattern), the frequency parameters (one value per octave
// band), the wide-band ("cross") parameters (one value per receiver) and the boolean parameters
// (yes/no facts about a response), with their display settings. TParametersDefinitions holds the
// intervals and the frequency parameters and reads and writes the parameter definition file
// (".PcE"); TTelvoParametersDefinitions adds the cross and boolean parameters.
//
// One object is made per use (the definition window, each response calculation, each results
// window); its parser state says which use, and so which parts of the file are read and which
// working structures are built. Nothing is shared between objects.

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Parser.h"
#include "setup/GridColorScale.h"

namespace telvo {

class TStream;

// ---- Enumerations ----

// How an arrival is weighted by its incident direction: omni; the squared direction cosine
// (figure-of-eight); its absolute value (C, cosine); the signed square (I); the signed cosine (CI).
enum class TEnergyType : uint8_t {
  etOmni,
  etFigure8y,
  etFigure8x,
  etFigure8z,
  etFigure8yC,
  etFigure8xC,
  etFigure8zC,
  etFigure8yI,
  etFigure8xI,
  etFigure8zI,
  etFigure8yCI,
  etFigure8xCI,
  etFigure8zCI
};
constexpr int EnergyTypeCount = 13;

enum class TParameterType : uint8_t {
  ptReverberation,
  ptT30,
  ptSPL,
  ptGravityTime,
  ptFormula,
  ptDietsch,
  ptMTI,
  ptMTICorrected,
  ptG,
  ptG_early,
  ptG_late,
  ptLj
};
constexpr int ParameterTypeCount = 12;

enum class TCrossParameterType : uint8_t {
  cptFormula,
  cptSTI,
  cptSTIFemale,
  cptSTIMale,
  cptRASTI,
  cptSTIexp,
  cptReflectionDensity,
  cptSTIPA,
  cptArrivalDirect
};
constexpr int CrossParameterTypeCount = 9;

enum class TBooleanParameterType : uint8_t {
  bptDirectSoundFound,
  bptDiffractedSoundFound,
  bptDecayCorrectionForAllBands
};
constexpr int BooleanParameterTypeCount = 3;

// What an object was made for (see TParametersDefinitions).
enum class TParamParserState : uint8_t {
  ppsNotInitialized,
  ppsEdit,
  ppsCalculateExtended,
  ppsCalculateCompact,
  ppsViewExtended,
  ppsViewCompact
};

// The display names, used in messages and by the editor. The cross-type names are also the
// default names of the predefined cross parameters.
extern const std::array<const char*, EnergyTypeCount> EnergyTypeNames;
extern const std::array<const char*, ParameterTypeCount> ParameterTypeNames;
extern const std::array<const char*, CrossParameterTypeCount> CrossParameterTypeNames;
extern const std::array<const char*, BooleanParameterTypeCount> BooleanParameterTypeNames;

const char* EnergyTypeName(TEnergyType T);
const char* ParameterTypeName(TParameterType T);
const char* CrossParameterTypeName(TCrossParameterType T);
const char* BooleanParameterTypeName(TBooleanParameterType T);

// ---- Records ----

// One energy interval. Times in milliseconds after the direct sound; TimeStop may be +infinity
// (to the end of the response). IndexStart/IndexStop index the kind's time breakpoints; they are
// set by BuildEnergyTimes and not stored.
struct TEnergy {
  std::string Name;  // a formula variable name
  float TimeStart = 0;
  float TimeStop = 0;
  int32_t IndexStart = 0;
  int32_t IndexStop = 0;
};
using TEnergyArray = std::vector<TEnergy>;

// The display settings of a parameter.
struct TVisualPar {
  bool Visible = false;       // shown and written to result views
  int32_t DecInDisplay = 0;   // decimals shown
  float Jnd = 0;              // just noticeable difference
  bool JndInPercent = false;  // Jnd is a percentage of the value
  bool UseYOrigin = false;    // charts start their value axis at zero
  float GridMax = 0;          // value range of grid maps
  float GridMin = 0;
  bool ManualScale = false;  // grid maps use GridMin..GridMax instead of an automatic range
  TGridColorScaleEx GridColorScaleEx;
};

using TParamSingleArray = std::array<float, 10>;
using TParamIntegerArray = std::array<int32_t, 10>;
using TParamBooleanArray = std::array<bool, 8>;

// A frequency parameter. For the two reverberation types SingleArray[0..1] is the evaluated decay
// range in dB below the steady level (start < end) and BooleanArray[0] asks for the decay
// non-linearity shown beside the time. The other array entries are kept but mean nothing.
struct TRoomAcouParameter {
  TParameterType ParameterType = TParameterType::ptReverberation;
  std::string Name;  // also its formula variable name
  std::string Formula;
  TParamSingleArray SingleArray{};
  TParamIntegerArray IntegerArray{};
  TParamBooleanArray BooleanArray{};
  bool RequiereCalibration = false;  // absolute value: needs a calibrated measurement
  bool MeasuredOff = false;          // not shown for measured responses
  TVisualPar VisualPar;
  std::string AUnit;
  std::string Description;
};

// A wide-band parameter: one value per receiver.
struct TRoomAcouCrossParameter {
  TCrossParameterType CrossParameterType = TCrossParameterType::cptFormula;
  std::string Name;
  std::string Formula;
  TParamSingleArray SingleArray{};
  TParamIntegerArray IntegerArray{};
  TParamBooleanArray BooleanArray{};
  bool RequiereCalibration = false;
  bool MeasuredOff = false;
  TVisualPar VisualPar;
  std::string AUnit;
  std::string Description;
};

struct TRoomAcouBooleanParameter {
  TBooleanParameterType BooleanParameterType = TBooleanParameterType::bptDirectSoundFound;
  std::string Name;
  bool Visible = false;
  std::string FALSEString;  // the texts shown for the two results
  std::string TRUEString;
  std::string Description;
};

// In list order: the order of evaluation, of display and of every result record.
using TRoomAcouParameterArray = std::vector<TRoomAcouParameter>;
using TRoomAcouCrossParameterArray = std::vector<TRoomAcouCrossParameter>;
using TRoomAcouBooleanParameterArray = std::vector<TRoomAcouBooleanParameter>;

// The built-in parameters that Init creates: the frequency parameters pdEDT..pdDietsch, then the
// cross parameters pdSPL_A..pdDensity_refl.
enum class TPredefinedParams : uint8_t {
  pdEDT,
  pdT15,
  pdT20,
  pdT30,
  pdC,
  pdTs,
  pdSPL,
  pdG,
  pdG_early,
  pdG_late,
  pdSPL_A_Freq,
  pdSPL_Direct,
  pdD50,
  pdC7,
  pdC50,
  pdC80,
  pdU50,
  pdU80,
  pdMTInoMasking,
  pdMTIMasking,
  pdLF80,
  pdLFC80,
  pdLj,
  pdDiffusivity,
  pdDietsch,
  pdSPL_A,
  pdSPL_Lin,
  pdSPL_C,
  pdSPL_A_Direct,
  pdSTI,
  pdSTI_Female,
  pdSTI_Male,
  pdSTIPA,
  pdRASTI,
  pdSTIexp,
  pdEDTs,
  pdT20s,
  pdT30s,
  pdGs,
  pdD50s,
  pdC50s,
  pdC80s,
  pdTsS,
  pdLF80Avr,
  pdLjAvr,
  pdBR_RT,
  pdBR_SPL,
  pdSIL,
  pdAI,
  pdAlcons_STI,
  pdArrival_Direct,
  pdDensity_refl
};
constexpr int PredefinedParamsCount = 52;

// A set of predefined parameters.
class TSetOfTPredefinedParams {
 public:
  TSetOfTPredefinedParams() = default;
  TSetOfTPredefinedParams(std::initializer_list<TPredefinedParams> Members) {
    for (TPredefinedParams M : Members) Include(M);
  }
  static TSetOfTPredefinedParams All() {
    TSetOfTPredefinedParams S;
    S.FBits.set();
    return S;
  }
  void Include(TPredefinedParams M) { FBits.set(static_cast<std::size_t>(M)); }
  void Exclude(TPredefinedParams M) { FBits.reset(static_cast<std::size_t>(M)); }
  bool Contains(TPredefinedParams M) const { return FBits.test(static_cast<std::size_t>(M)); }
  bool Empty() const { return FBits.none(); }

 private:
  std::bitset<PredefinedParamsCount> FBits;
};

// ---- The definition set ----

// Energy intervals and frequency parameters, and the parameter definition file.
class TParametersDefinitions {
 public:
  // FileName: the room's parameter definition file. When it exists it is read. Otherwise the
  // program's default file is read and, when FileName is not empty, copied to FileName; when
  // neither exists the built-in set is made and saved to FileName (or to the default file when
  // FileName is empty). A damaged or short file raises EReadError with a message that names the
  // file, a failed write EWriteError; the caller shows it.
  TParametersDefinitions(TParamParserState AParamParserState, const std::string& FileName);
  virtual ~TParametersDefinitions();
  TParametersDefinitions(const TParametersDefinitions&) = delete;
  TParametersDefinitions& operator=(const TParametersDefinitions&) = delete;

  // Replaces the whole content by the built-in set restricted to Params.
  virtual void Init(const TSetOfTPredefinedParams& Params);
  // Reads the file: ReadDefinitions, then ReadDisplaySettings in the edit and view states.
  virtual void LoadFromFile(const std::string& FileName);
  // Writes the whole file in the current (tagged) layout.
  void SaveToFile(const std::string& FileName);
  // The file at the stream's position; these raise EReadError on a short or inconsistent file.
  virtual void ReadDefinitions(TStream& F);
  virtual void ReadDisplaySettings(TStream& F);
  virtual void WriteDefinitions(TStream& F);
  virtual void WriteDisplaySettings(TStream& F);

  // List editing for the definition window: AfterThisItem / ThisItem are existing indexes.
  void AddEnergyClone(TEnergyType EnergyTypes, int AfterthisItem);
  void DeleteEnergy(TEnergyType EnergyType, int ThisItem);
  void AddRoomAcouParameterClone(int AfterThisItem);
  void DeleteRoomAcouParameter(int ThisItem);

  // Builds EnergyTimes and every interval's IndexStart and IndexStop.
  void BuildEnergyTimes();

  // The default parameter definition file: Telvo.PcE in the parameter folder of the user's
  // data folder.
  // The room's own definitions file, or empty without a room (the windows then show the
  // program's default definitions and write no file).
  static std::string RoomFileName();
  static std::string DefaultFileName();

  std::array<TEnergyArray, EnergyTypeCount> Energy;
  TRoomAcouParameterArray RoomAcouParameterArray;
  TParamParserState ParamParserState = TParamParserState::ppsNotInitialized;
  bool FileIncludesGridScales = false;  // the file read carried the tag, so it holds colour scales
  std::unique_ptr<TMyCostumParser> Parser;  // in the edit and calculate states
  // Per energy kind: the sorted time breakpoints in seconds (the last +infinity).
  std::array<std::vector<float>, EnergyTypeCount> EnergyTimes;

  TEnergyArray& EnergyOf(TEnergyType T) { return Energy[static_cast<std::size_t>(T)]; }
  const TEnergyArray& EnergyOf(TEnergyType T) const { return Energy[static_cast<std::size_t>(T)]; }

 protected:
  // For descendants: stores the state only. The descendant's constructor then calls
  // LoadOrCreate, so that reading reaches its own overrides of the read and write operations.
  struct TDeferLoading {};
  TParametersDefinitions(TParamParserState AParamParserState, TDeferLoading);
  // Reads the room's file, the default file or makes the built-in set (see the constructor),
  // then makes the evaluators and the time breakpoints that the state asks for.
  void LoadOrCreate(const std::string& FileName);
  // Whether the display part of the file is read in this state.
  bool ReadsDisplayPart() const;
  // Whether the evaluators are made in this state.
  bool MakesParsers() const;

  // Per record of the file's list: whether it was kept on reading (the edit state drops records
  // of unknown type). Their display blocks follow in the file all the same.
  std::vector<bool> FKeptParameters;
};

// Adds the cross and boolean parameters. The derivation of a response's parameters and the views
// of the result windows are classes of their own that read a set of this class.
class TTelvoParametersDefinitions : public TParametersDefinitions {
 public:
  TTelvoParametersDefinitions(TParamParserState AParamParserState, const std::string& FileName,
                              bool AValidCalibration = false);
  ~TTelvoParametersDefinitions() override;

  void Init(const TSetOfTPredefinedParams& Params) override;
  void ReadDefinitions(TStream& F) override;
  void ReadDisplaySettings(TStream& F) override;
  void WriteDefinitions(TStream& F) override;
  void WriteDisplaySettings(TStream& F) override;

  void AddRoomAcouCrossParameterClone(int AfterThisItem);
  void DeleteRoomAcouCrossParameter(int ThisItem);

  TRoomAcouCrossParameterArray RoomAcouCrossParameterArray;
  TRoomAcouBooleanParameterArray RoomAcouBooleanParameterArray;
  std::unique_ptr<TMyCostumParser> CrossParser;  // in the edit and calculate states
  bool ValidCalibration = false;
  std::string PromilleStr;  // the per-mille unit text

 protected:
  // For descendants that add their own state: as the base class's deferred constructor.
  TTelvoParametersDefinitions(TParamParserState AParamParserState, bool AValidCalibration,
                              TDeferLoading);
  // The base class's steps, then the cross evaluator.
  void LoadOrCreate(const std::string& FileName);

  std::vector<bool> FKeptCrossParameters;
  std::vector<bool> FKeptBooleanParameters;
};

}  // namespace telvo
