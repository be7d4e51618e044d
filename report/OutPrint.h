#pragma once
// The printed report: the page head (emblem, program, date, room and job) and foot (page
// number) of every page, and one operation per report section. Every print command makes one,
// checks PrintIt, calls the sections of its window and frees it, which ends the document. The
// sections read the assigned room through the other subsystems' services and write nothing.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "parameters/ParameterDerivation.h"
#include "report/CostumPrint.h"

namespace telvo {

class TViewParameterSet;
struct TDL2_STI_Curves;
struct TGlobalRTData;
struct TQuickRTResult;
struct TStageSupportAndIACC;

// The title of the print job.
std::string ReportJobTitle(int32_t JobNo);
// The name a print dialog proposes for the report's file: the room's name, or the program's
// when no room is open (never the job title, whose points the dialog would cut).
std::string ReportFileTitle();

class TOutPrint : public TCostumPrint {
 public:
  // Margins and pen from the set-up. Starts the first page when PrintIt.
  TOutPrint(TPageCanvas* Canvas, int32_t AJobNo, bool AnAppendRoomInfo, const std::string& AString1,
            const std::string& AString2, const std::string& AString3);

  int32_t JobNo = 0;
  std::string TextLine1, TextLine2, TextLine3;
  bool AppendRoomInfo = false;
  int32_t SetCounter = 1;

  void PrintSourceInfo();
  void PrintThisSourceInfo(int SourceItemIndex);
  void PrintMaterials();
  void PrintRoomAndTraceInfo();
  void PrintPointRespInfo();
  void PrintGridRespInfo();
  // ReceiverNumbers: the receivers' numbers in the order of ParserResultsArr.
  void PrintParametersOrderedByReceiver(const TParserResultsArr& ParserResultsArr, const TViewParameterSet& View,
                                        const std::vector<int32_t>& ReceiverNumbers);
  // Extras carries the stage support and IACC with their availability.
  void PrintAEnergyParamsSet(const std::string& RecDescrString, const TParserResults& ParserResults,
                             const TViewParameterSet& View, const TStageSupportAndIACC& Extras, bool MeasuredSet,
                             const TSFreqArr& Peak2Noise, const TSFreqArr& SPL2Noise, const TSFreqArr& DecayRange,
                             const TSFreqArr& BackGroundnoise, float Distortion2Noise);
  void PrintMinAvrMax(const TViewParameterSet& View, const TParserResults& MinParserResults,
                      const TParserResults& AvrParserResults, const TParserResults& MaxParserResults,
                      const TParserResults& StdDevParserResults);
  void PrintDL2Result(const TDL2_STI_Curves& DL2, float AWeightedBackgroundNoise, bool DoSTI);
  void PrintGlobalEst(const TGlobalRTData& GlobalRTData, int SourceItemIndex);
  void PrintQuickEst(const TQuickRTResult& QuickRTResult, int SourceItemIndex);

 protected:
  void PrintPageHeader() override;
  void PrintPageFooter() override;

 private:
  int X0() const;
  // A new page when fewer than Lines are left; true when one was started.
  bool EnsureLines(int Lines);
  void LabelLine(const std::string& Label, const std::string& Value);
  // The bold band headers from OffsetX + round(b x 1.2 cm) on the current line; BandEnds gets
  // each shown band's value end. Returns the last band's.
  using TBandEnds = std::array<int, 9>;  // by band 1..8
  int PrintBandHeaders(int OffsetX, TBandEnds& BandEnds);
  int FirstBand() const;
  int LastBand() const;
  int SourceRowCount(int SourceItemIndex) const;
  void PrintSourceRows(int SourceItemIndex);
  int WidthIn(const std::string& Text, TFontStyle Style);
  void PrintAligned(int X, float Value, int NDec);
  void PrintClippedText(int X, const std::string& Text);
  // Text in lines no wider than Width in the current font.
  std::vector<std::string> WrapToWidth(const std::string& Text, int Width) const;
  // The title of the point or grid response settings and the receivers' aim.
  void PrintResponseSettingsHead(int Lines, const std::string& Title);
  void PrintEstimateTable(const std::string& Title, const std::vector<std::pair<std::string, const TSFreqArr*>>& Rows);
  // The source's description, then the calculation parameters of an estimate; an empty
  // VolumeText leaves out the area and volume lines.
  void PrintEstimateParameters(int SourceItemIndex, int32_t Rays, double Area, double MeanFreePath,
                               const std::string& VolumeText);
};

}  // namespace telvo
