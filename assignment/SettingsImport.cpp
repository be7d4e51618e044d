#include "assignment/SettingsImport.h"

#include <exception>

#include "core/FileHelpers.h"
#include "parameters/ParameterDefinitions.h"
#include "platform/FileResolver.h"

namespace telvo {

const std::array<const char*, SettingsGroupCount>& SettingsGroupCaptions() {
  // The position is the link to TSettingsGroup: a new group needs its caption, its default and its
  // enumerator at the same index.
  static const std::array<const char*, SettingsGroupCount> Captions = {
      "Calculation parameters",
      "Room Acoustic Parameter list",
      "Grid scales only, from Room Acoustic Parameter list",
      "Sources, receivers (source receiver list) and job list",
      "Receiver grid (define grid)",
      "Reflector surfaces (define reflector surface)",
      "View lists for 3DView and 3D OpenGL",
      "Materials (materials list)",
      "Materials (Room material library *.li8)"};
  return Captions;
}

const TSettingsGroups& SettingsGroupDefaults() {
  // The parameter list and grid scales both start ticked; ImportSettingFiles then copies the whole
  // list and skips the merge.
  static const TSettingsGroups Defaults = {true, true, true, true, true, true, false, false, false};
  return Defaults;
}

SetOfTFiles SettingsImportEraseKinds(const TSettingsGroups& G) {
  using enum TFiles;
  // Grid scales, view lists and the material library add nothing, so choosing only those gives an
  // empty set.
  SetOfTFiles E;
  if (G[sgCalculationParameters] || G[sgParameterList] || G[sgSourcesReceiversJobs] ||
      G[sgMaterials]) {
    E = SetOfTFiles{RaysAndTransitionOrder, LocalSouDir, His, HisHit, IMSTree, Ill} +
        SetOfTFiles{Est,       MFP,      Ene,    DecayRose, Dietsch, Dns,  Ely,
                    Spectrum,  DiffrLines, GrdOld, GrdEx,   SPLDirect, MPtOld, MPtEx,
                    _3DMatrix, MSource,  ParOld, ParEx,     ST,      Binaural, BFormat,
                    SurRound,  IACC,     LeftSim, RightSim, WavBRIR, QRv};
  }
  // The sets are joined, so a kind already added above does no harm.
  if (G[sgReceiverGrid]) E = E + SetOfTFiles{GrdOld, GrdEx, SPLDirect};
  if (G[sgReflectorSurfaces]) E = E + SetOfTFiles{Ill};
  return E;
}

std::vector<std::string> ImportSettingFiles(const std::string& C, const std::string& I,
                                            const TSettingsGroups& G) {
  std::vector<std::string> Failed;
  const auto CopyNumbered = [&](TFiles Kind, int Number) {
    const std::string From = I + FileExtOfKind(Kind, Number);
    if (!platform::FileExistsCI(From)) return;  // nothing to take over
    if (!CopyFileReplacing(From, C + FileExtOfKind(Kind, Number)))
      Failed.push_back(platform::ResolveFileName(From));
  };
  const auto Copy = [&](std::initializer_list<TFiles> Kinds) {
    for (TFiles K : Kinds) CopyNumbered(K, 0);
  };
  using enum TFiles;
  if (G[sgCalculationParameters]) Copy({Pck, Pcv, PcvOGL});
  if (G[sgParameterList]) {
    // The whole file brings its grid scales along, so the merge is tried only when this group is
    // off.
    Copy({PcEnergy});
  } else if (G[sgGridScalesOnly] && platform::FileExistsCI(I + FileExtOfKind(PcEnergy, 0)) &&
             !MergeGridScales(C, I)) {
    Failed.push_back(platform::ResolveFileName(I + FileExtOfKind(PcEnergy, 0)));
  }
  if (G[sgSourcesReceiversJobs]) {
    Copy({PcS, PcR});
    // The measured files are numbered like the jobs, so they come over only together with a job
    // list; without one, C keeps its own.
    if (platform::FileExistsCI(I + FileExtOfKind(PcJ, 0))) {
      Copy({PcJ});
      for (int N = 1; N <= MaxFileNumber; ++N) {
        CopyNumbered(MeasuredOld, N);
        CopyNumbered(MeasuredEx, N);
      }
    }
    Copy({PcA});
  }
  if (G[sgReceiverGrid]) Copy({PcG});
  if (G[sgReflectorSurfaces]) Copy({PcL});
  if (G[sgViewLists]) Copy({Pcv, PcvOGL});
  if (G[sgMaterials]) {
    Copy({Mat, MatHistoryList});
    // The history goes with the list that describes it: none of C's own slots may stay.
    for (int N = 1; N <= MaxMaterialHistory; ++N) {
      const std::string Old = C + FileExtOfKind(MatHistory, N);
      if (platform::FileExistsCI(Old)) EraseFileQuiet(platform::ResolveFileName(Old));
    }
    for (int N = 1; N <= MaxMaterialHistory; ++N) CopyNumbered(MatHistory, N);
  }
  if (G[sgMaterialLibrary]) Copy({Li8});
  return Failed;
}

std::string SettingsNotCopiedText(const std::vector<std::string>& Files) {
  std::string Text = "These settings could not be imported (the room keeps its own):";
  for (const std::string& F : Files) Text += "\r\n  " + F;
  return Text;
}

bool MergeGridScales(const std::string& C, const std::string& I) {
  const std::string OwnFile = C + FileExtOfKind(TFiles::PcEnergy, 0);
  const std::string ImportFile = I + FileExtOfKind(TFiles::PcEnergy, 0);
  // The definitions would make a missing file from the defaults: neither room gains one here.
  if (!platform::FileExistsCI(OwnFile) || !platform::FileExistsCI(ImportFile)) return false;
  try {
    TTelvoParametersDefinitions Import(TParamParserState::ppsEdit,
                                       platform::ResolveFileName(ImportFile), true);
    TTelvoParametersDefinitions Own(TParamParserState::ppsEdit,
                                    platform::ResolveFileName(OwnFile), true);
    for (TRoomAcouParameter& P : Own.RoomAcouParameterArray)
      for (const TRoomAcouParameter& Q : Import.RoomAcouParameterArray)
        if (Q.Name == P.Name && Q.ParameterType == P.ParameterType) {
          P.VisualPar.UseYOrigin = Q.VisualPar.UseYOrigin;
          P.VisualPar.GridMax = Q.VisualPar.GridMax;
          P.VisualPar.GridMin = Q.VisualPar.GridMin;
          P.VisualPar.ManualScale = Q.VisualPar.ManualScale;
          break;
        }
    Own.SaveToFile(platform::ResolveFileName(OwnFile));
  } catch (const std::exception&) {
    // An unreadable file ends up here too, and ImportSettingFiles then lists I's file as not
    // imported.
    return false;
  }
  return true;
}

}  // namespace telvo
