/*
 * Prints the program's reports: sources, materials, room and calculation settings, parameter
 * tables, spatial decay and reverberation estimates. The constructor starts the first page, after
 * which each print method continues at the current line that the base class keeps. The methods
 * share one pattern: EnsureLines reserves room, a title follows, and cells are placed at fixed X
 * positions before NextLine moves down. Long lists also test the remaining lines before each row
 * and repeat their head on a new page. Room, job and source data come from global objects, which
 * may be null and are then replaced by blanks, zeros or defaults.
 */
#include "report/OutPrint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "calc/estimate/QEstObj.h"
#include "calc/estimate/RTGlobal.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/ProgramVersion.h"
#include "core/TextHelpers.h"
#include "jobs/JobList.h"
#include "materials/RoomMaterialFile.h"
#include "parameters/SpatialDecay.h"
#include "parameters/ViewParameterSet.h"
#include "platform/FileResolver.h"
#include "room/CornerDictionary.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "views/RoomInformation.h"

namespace telvo {

namespace {

// Bands are numbered from 1, so index 0 is only a filler and band 1 is 63 Hz.
constexpr int BandFrequencies[9] = {0, 63, 125, 250, 500, 1000, 2000, 4000, 8000};
constexpr TFontStyle Regular{};
constexpr TFontStyle Bold{true, false};

int RoundI(double X) { return static_cast<int>(std::nearbyint(X)); }

// Local time, with the year and month offsets of std::tm added back. If the conversion fails the
// text is empty.
std::string NowText() {
  const std::time_t Now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm Local{};
  if (localtime_r(&Now, &Local) == nullptr) return {};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday,
                     Local.tm_hour, Local.tm_min, Local.tm_sec);
}

// Job numbers run from 1 to MaxJobs; a number outside that range, or no job list, gives an empty
// description.
std::string JobDescription(int32_t JobNo) {
  if (JobList == nullptr || JobNo < 1 || JobNo > MaxJobs) return {};
  return JobList->GetJobDescr(JobNo);
}

// The parameter's name with its unit in brackets when it has one.
std::string NameWithUnit(const TNameUnitNDec& P) { return P._Unit.empty() ? P.Name : P.Name + "(" + P._Unit + ")"; }

// The rows of a table come from the parameter view, not from the results. A result set with fewer
// rows than the view therefore yields the undefined value instead of a read past its end.
float ValueAt(const TParserResults& R, std::size_t Row, int Band) {
  if (Row >= R.FreqParameterResult.size()) return UndefinedResult;
  return R.FreqParameterResult[Row][Band];
}

std::string SurfaceName(int32_t Wall) {
  if (SurfaceStringHash == nullptr) return {};
  // A failed lookup costs only the name: the surface's row is still printed, with an empty last
  // column.
  try {
    return SurfaceStringHash->GetSurfaceComment(Wall);
  } catch (const Exception&) {
    return {};
  }
}

// The counterpart of ValueAt for broad-band parameters, which have one value instead of one per
// band.
float CrossAt(const TParserResults& R, std::size_t Row) {
  return Row < R.CrossParameterResult.size() ? R.CrossParameterResult[Row] : UndefinedResult;
}

}  // namespace

// Job 0 or below stands for a print without a job and gets the general title. Job 3 gives "Telvo
// Printing, job number: 3", two spaces and its description.
std::string ReportJobTitle(int32_t JobNo) {
  if (JobNo < 1) return "Telvo Printing...";
  return "Telvo Printing, job number: " + std::to_string(JobNo) + "  " + JobDescription(JobNo);
}

std::string ReportFileTitle() {
  const std::string Room = std::filesystem::path(RoomBaseName).filename().string();
  return Room.empty() ? std::string("Telvo") : Room;
}

TOutPrint::TOutPrint(TPageCanvas* Canvas, int32_t AJobNo, bool AnAppendRoomInfo, const std::string& AString1,
                     const std::string& AString2, const std::string& AString3)
    : TCostumPrint(Canvas, SetupParameters.LeftMargin, SetupParameters.TopMargin, SetupParameters.RightMargin,
                   SetupParameters.ButtonMargin, SetupParameters.PenWidth),
      JobNo(AJobNo),
      TextLine1(AString1),
      TextLine2(AString2),
      TextLine3(AString3),
      AppendRoomInfo(AnAppendRoomInfo) {
  // Called here because PrintPageHeader reads JobNo, the text lines and AppendRoomInfo, which are
  // set only after the base constructor is done. During construction the virtual calls end in this
  // class, so overrides in a class derived from it wouldn't be used for the first page.
  if (PrintIt) StartPage();
}

// ---- page head and foot ----

void TOutPrint::PrintPageHeader() {
  // The emblem is placed absolutely and leaves the current line alone, so the text lines start
  // beside its top.
  DrawEmblem(FLeftMarginInPixels + CmX(0.15), FCMInPixelsX / FCMInPixelsY, CmY(1.5), FTopMarginInPixels + CmY(0.15));
  FReachedThisFarYInPixels += CmY(0.15);
  const int LeftColumn = FLeftMarginInPixels + CmX(1.8);
  const int RightColumn = FRightMarginInPixels - CmX(0.15);
  // An empty text prints nothing, but the NextLine calls below still run. The head therefore keeps
  // the same height on all pages, whichever lines are filled.
  const auto Right = [&](const std::string& Text) {
    if (!Text.empty()) PrintTextAt(RightColumn, Text, TTextAlign::taRight, Regular, BodyFontSize);
  };
  PrintTextAt(LeftColumn, ProgramTitleText1, TTextAlign::taLeft, Regular, BodyFontSize);
  Right("Printed: " + NowText());
  NextLine();
  // AppendRoomInfo chooses between two sets of three lines: room, versions and job, or the texts
  // given to the constructor.
  Right(AppendRoomInfo ? "Room: " + ShortenPath(RoomBaseName, 30) : TextLine1);
  NextLine();
  if (AppendRoomInfo) {
    if (RoomSetup != nullptr)
      Right("Geometry/Material/Source version: " + std::to_string(RoomSetup->GeometryVersion) + "/" +
            std::to_string(RoomSetup->MaterialVersion) + "/" + std::to_string(RoomSetup->SourceVersion));
  } else {
    Right(TextLine2);
  }
  NextLine();
  if (!AppendRoomInfo)
    Right(TextLine3);
  else if (JobNo > 0)
    Right("Job number: " + std::to_string(JobNo) + "  " + JobDescription(JobNo));
  NextLine();
  FReachedThisFarYInPixels += 2 * CmY(0.15);
  FCanvas->Line(FLeftMarginInPixels, FReachedThisFarYInPixels, FRightMarginInPixels, FReachedThisFarYInPixels);
  FReachedThisFarYInPixels += CmY(0.15);
  // From here on the page begins below the head. LinesPerPage, the picture areas and the test for
  // an empty page in GetGraphicsCanvas all use this margin.
  FTopMarginInPixels = FReachedThisFarYInPixels;
}

void TOutPrint::PrintPageFooter() {
  // The line height below must be that of the body font, whatever the head left set.
  SetPrintFont(BodyFontSize, Regular, TTextAlign::taRight);
  const int h = LineHeight();
  const int y = FBottomMarginInPixels - (h + CmY(0.3));
  FCanvas->Line(FLeftMarginInPixels, y, FRightMarginInPixels, y);
  FCanvas->TextOut(FRightMarginInPixels - CmX(0.15), FBottomMarginInPixels - h - CmY(0.15),
                   "Page " + std::to_string(PageNumber()), TTextAlign::taRight);
  // Keeps the body text above the foot. With a line height of 100 pixels at 600 dpi and the bottom
  // at 6000, the rule stands at 6000 - (100 + 71) = 5829 and the text area ends at 5828.
  FBottomMarginInPixels = y - 1;
}

// ---- layout helpers ----

int TOutPrint::X0() const { return FLeftMarginInPixels + CmX(0.15); }
int TOutPrint::FirstBand() const { return std::clamp<int>(SetupParameters.FirstBandToPrint, 1, 8); }
// The lower limit is the first band, so the range holds at least one band: a setting of 5 to 3
// prints band 5 alone.
int TOutPrint::LastBand() const { return std::clamp<int>(SetupParameters.LastBandToPrint, FirstBand(), 8); }

// Returns true when a new page was begun, which tells the caller to print a continuation title. A
// request larger than a page also gets just one new page, so a block that may be that long has to
// test for page ends row by row.
bool TOutPrint::EnsureLines(int Lines) {
  SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
  if (LinesLeftOnPage() >= Lines) return false;
  NewPageAndStart();
  return true;
}

// Leaves the font in the given style, and some callers go on measuring with it.
int TOutPrint::WidthIn(const std::string& Text, TFontStyle Style) {
  SetPrintFont(BodyFontSize, Style, TTextAlign::taLeft);
  return FCanvas->TextWidth(Text);
}

// Uses the two columns that StartPage measured.
void TOutPrint::LabelLine(const std::string& Label, const std::string& Value) {
  PrintTextAt(Margin1, Label, TTextAlign::taLeft, Bold, BodyFontSize);
  PrintTextAt(Margin2, Value, TTextAlign::taLeft, Regular, BodyFontSize);
  NextLine();
}

// Returns the right end of the last heading, where the rules of the table stop. BandEnds receives
// the right end of each printed heading, to which the values are aligned; bands that aren't
// printed stay 0.
int TOutPrint::PrintBandHeaders(int OffsetX, TBandEnds& BandEnds) {
  BandEnds.fill(0);
  int Last = OffsetX;
  for (int b = FirstBand(); b <= LastBand(); ++b) {
    // The column depends on the band's number, not on its place in the print: band 3 stands 3.6 cm
    // to the right of OffsetX even when it is the first one shown.
    const int x = OffsetX + RoundI(b * 1.2 * FCMInPixelsX);
    const std::string Header = std::to_string(BandFrequencies[b]);
    PrintTextAt(x, Header, TTextAlign::taLeft, Bold, BodyFontSize);
    // PrintTextAt has just set the bold font, so this is the width of the heading as drawn.
    BandEnds[static_cast<std::size_t>(b)] = Last = x + FCanvas->TextWidth(Header);
  }
  return Last;
}

// A name that may be longer than the room left on the line stops at the frame.
void TOutPrint::PrintClippedText(int X, const std::string& Text) {
  SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
  FCanvas->TextOutClipped(X, FReachedThisFarYInPixels, Text, TTextAlign::taLeft,
                          {X, FReachedThisFarYInPixels, FRightMarginInPixels - CmX(0.15),
                           FReachedThisFarYInPixels + LineHeight()});
}

// Widths are measured in the font that is set at the time of the call, so the caller must have the
// print font active.
std::vector<std::string> TOutPrint::WrapToWidth(const std::string& Text, int Width) const {
  // Whole words a line; a word wider than the line is cut where it reaches the end.
  std::vector<std::string> Lines;
  std::string Line;
  const auto Fits = [&](const std::string& S) { return FCanvas->TextWidth(S) <= Width; };
  std::size_t i = 0;
  while (i < Text.size()) {
    const std::size_t End = std::min(Text.find(' ', i), Text.size());
    std::string Word = Text.substr(i, End - i);
    // Skips the space. At the last word End is the text's size, so this goes past it and ends the
    // loop.
    i = End + 1;
    const std::string Joined = Line.empty() ? Word : Line + " " + Word;
    if (Fits(Joined)) {
      Line = Joined;
      continue;
    }
    if (!Line.empty()) Lines.push_back(Line);
    Line.clear();
    while (!Word.empty() && !Fits(Word)) {
      // Looks for the longest start of the word that fits, from the end backwards. The mask finds
      // UTF-8 continuation bytes: if the cut would fall before B8 in the pair C3 B8, n moves back
      // to C3 so that the character goes to the next line whole.
      std::size_t n = Word.size() - 1;
      while (n > 1 && (!Fits(Word.substr(0, n)) || (static_cast<unsigned char>(Word[n]) & 0xC0) == 0x80)) --n;
      Lines.push_back(Word.substr(0, n));
      Word.erase(0, n);
    }
    // What remains of a long word opens the next line, and following words may join it.
    Line = Word;
  }
  // An empty text still gives one empty line.
  if (!Line.empty() || Lines.empty()) Lines.push_back(Line);
  return Lines;
}

// Band parameters: the value with the parameter's decimals, its separator where a 3-decimal
// number's would be.
void TOutPrint::PrintAligned(int X, float Value, int NDec) {
  PrintNumberAt(X, BodyFontSize, TrimStr(FormatFloatAligned(10, NDec, 3, Value)), 3, Regular);
}

// ---- sources ----

int TOutPrint::SourceRowCount(int SourceItemIndex) const {
  // An index of -1, used for "no source", gives 0 rows, so callers can pass it on without a test.
  if (SourceList == nullptr || SourceItemIndex < 0 || SourceItemIndex >= SourceList->GetCount()) return 0;
  TSourcePrintInfoArr Info;
  int Lines = 0;
  SourceList->GetPrintInfo(SourceItemIndex, Info, Lines);
  // The count comes from the source list; it is held within the array that it will index.
  return std::clamp(Lines, 0, static_cast<int>(Info.size()));
}

void TOutPrint::PrintSourceRows(int SourceItemIndex) {
  if (SourceList == nullptr || SourceItemIndex < 0 || SourceItemIndex >= SourceList->GetCount()) return;
  TSourcePrintInfoArr Info;
  int Lines = 0;
  SourceList->GetPrintInfo(SourceItemIndex, Info, Lines);
  Lines = std::clamp(Lines, 0, static_cast<int>(Info.size()));
  for (int i = 0; i < Lines; ++i) {
    // The first row is bold and serves as the heading of the source.
    const TFontStyle Style = i == 0 ? Bold : Regular;
    PrintTextAt(Margin1, Info[static_cast<std::size_t>(i)].Description, TTextAlign::taLeft, Style, BodyFontSize);
    PrintTextAt(Margin2, Info[static_cast<std::size_t>(i)].Value, TTextAlign::taLeft, Style, BodyFontSize);
    NextLine();
  }
}

void TOutPrint::PrintSourceInfo() {
  if (!PrintIt) return;
  const int Count = SourceList != nullptr ? SourceList->GetCount() : 0;
  // A first pass finds the range of active sources, so the title can be kept together with the
  // first description. Both stay -1 when none is active.
  int First = -1, Last = -1;
  for (int i = 0; i < Count; ++i)
    if (SourceList->IsActive(JobNo, i)) {
      if (First < 0) First = i;
      Last = i;
    }
  // For First = -1 the row count is 0 and three lines are asked for, enough for the short "No
  // sources" message.
  EnsureLines(SourceRowCount(First) + 3);
  if (First < 0) {
    PrintTitle("No sources");
    return;
  }
  PrintTitle("Active sources");
  for (int i = First; i <= Last; ++i) {
    // Sources between the first and the last active one may be inactive. The list pointer needs no
    // test here, as First can't be 0 or more without it.
    if (!SourceList->IsActive(JobNo, i)) continue;
    // Each description is kept whole where it fits on a page; the extra line is the blank one
    // after it.
    if (EnsureLines(SourceRowCount(i) + 1)) PrintTitle("Continued....active sources");
    PrintSourceRows(i);
    NextLine();
  }
}

void TOutPrint::PrintThisSourceInfo(int SourceItemIndex) {
  if (!PrintIt) return;
  EnsureLines(SourceRowCount(SourceItemIndex) + 2);
  PrintTitle("Source description");
  PrintSourceRows(SourceItemIndex);
  NextLine();
  NextLine();
}

// ---- surfaces and materials ----

void TOutPrint::PrintMaterials() {
  if (!PrintIt) return;
  // Read as stored, without the backup and repairs of the material editor: printing writes nothing.
  TRoomMaterialFile File;
  std::string Error;
  const std::string MatName = platform::ResolveFileName(RoomFileNameOfKind(TFiles::Mat, 0));
  // When the file is missing or can't be read, the record is emptied again, which also drops
  // anything read before the failure. Surfaces then show "No Ref." and the library has only its
  // title.
  if (!FileOfKindExists(TFiles::Mat, 0) || !ReadRoomMaterialFile(MatName, File, Error)) File = TRoomMaterialFile{};
  const int32_t Walls = RoomData != nullptr ? std::max<int32_t>(RoomData->LastWallIndex + 1, 0) : 0;
  // Turns the file's list into one looked up by surface index. The pointers refer to File.Records,
  // so that vector mustn't change while they are in use. If two records name the same surface the
  // later one counts, and records with an unknown surface are passed over.
  std::vector<const TSurfMatIndexRecordEx*> ByWall(static_cast<std::size_t>(Walls), nullptr);
  for (const TSurfMatIndexRecordEx& R : File.Records) {
    const int32_t Wall = SurfaceStringHash != nullptr ? SurfaceStringHash->GetTelvoNumber(R.SurfNumb) : -1;
    if (Wall >= 0 && Wall < Walls) ByWall[static_cast<std::size_t>(Wall)] = &R;
  }

  bool ListSurfaces = true;
  // Up to 99 surfaces are listed without a question. Above that only the answer Yes gives the
  // list; the material library is printed in either case.
  if (Walls > 99)
    ListSurfaces = ShowMessageDlg("Include list of surfaces, materials and scattering coefficients in print out?\n\n"
                                  "  there are " + std::to_string(Walls) + " surfaces in this room!",
                                  TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
  if (ListSurfaces) {
    PrintTitle("Surface list");
    static constexpr const char* Headers[6] = {"Surf No.", "Mat. No.", "Scatter", "Transm.", "Area  (m\u00b2)",
                                               "Surface Name"};
    int Ends[6] = {};
    const int Start = FLeftMarginInPixels + CmX(0.15);
    // Fills Ends as well as drawing the headings, so it has to run before the first row.
    const auto Head = [&] {
      for (int c = 0; c < 6; ++c) {
        // Columns are 1.5 cm apart. The sixth starts at 5 * 1.5 + 0.15 = 7.65 cm, which is the
        // position given again for the surface name in the rows.
        const int x = FLeftMarginInPixels + CmX(c * 1.5 + 0.15);
        PrintTextAt(x, Headers[c], TTextAlign::taLeft, Bold, BodyFontSize);
        Ends[c] = x + FCanvas->TextWidth(Headers[c]);
      }
      NextLine();
      PrintRule(Start, FRightMarginInPixels - CmX(0.15));
    };
    Head();
    for (int32_t i = 0; i < Walls; ++i) {
      SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
      // Tested before the row is drawn, so a heading is repeated only when another row follows.
      if (LinesLeftOnPage() <= 0) {
        NewPageAndStart();
        PrintTitle("Continued....surface list");
        Head();
      }
      const TSurfMatIndexRecordEx* R = ByWall[static_cast<std::size_t>(i)];
      // Without the dictionary the number shown is the index plus one.
      const int32_t User = SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(i) : i + 1;
      PrintNumberAt(Ends[0], BodyFontSize, std::to_string(User), 0, Regular);
      // Index counts the file's materials from 1: row 3 reads Materials[2], and 0 is printed as
      // material 0 without a lookup. A surface without a record gets -32000, and it shares the
      // text "No Ref." with rows beyond the end of the list.
      const int Row = R != nullptr ? R->Index : -32000;
      if (Row == -32000 || Row > static_cast<int>(File.Materials.size()))
        PrintTextAt(Ends[1], "No Ref.", TTextAlign::taRight, Regular, BodyFontSize);
      else
        PrintNumberAt(Ends[1], BodyFontSize,
                      std::to_string(Row == 0 ? 0 : File.Materials[static_cast<std::size_t>(Row - 1)].MaterialNo), 0,
                      Regular);
      PrintNumberAt(Ends[2], BodyFontSize, FloatToStrFixed(2, R != nullptr ? std::fabs(R->DiffCoeff) : 0.0), 2, Regular);
      PrintNumberAt(Ends[3], BodyFontSize, FloatToStrFixed(2, R != nullptr ? R->TransCoeff : 0.0), 2, Regular);
      // The areas may cover fewer surfaces than the room has; a missing one prints as 0.
      const double Area = static_cast<std::size_t>(i) < WallAreas.size() ? WallAreas[static_cast<std::size_t>(i)] : 0.0;
      PrintNumberAt(Ends[4], BodyFontSize, FloatToStrFixed(2, Area), 2, Regular);
      PrintClippedText(FLeftMarginInPixels + CmX(7.65), SurfaceName(i));
      NextLine();
    }
    NextLine();
    NextLine();
  }

  EnsureLines(5);
  PrintTitle("Material Library for room");
  // The title stays on the page even when there are no materials.
  if (File.Materials.empty()) return;
  const int x0 = X0();
  const int MatWidth = WidthIn("Mat No", Bold);
  const int MatEnd = x0 + MatWidth;
  TBandEnds Bx{};
  int xd = 0;
  // Works out the column positions and decides at once whether a description fits. Bx and xd are
  // filled on the way, so this must come before Head is called. With band 8 as the last, the
  // description starts 0.3 + 9.6 + 0.3 = 10.2 cm to the right of the number column, and it is left
  // out if that lies beyond the frame.
  const bool Description = [&] {
    for (int b = FirstBand(); b <= LastBand(); ++b)
      xd = Bx[static_cast<std::size_t>(b)] = x0 + MatWidth + CmX(0.3) + RoundI(b * 1.2 * FCMInPixelsX);
    xd += CmX(0.3);
    return xd < FRightMarginInPixels - CmX(0.15);
  }();
  const auto Head = [&] {
    PrintTextAt(x0, "Mat No", TTextAlign::taLeft, Bold, BodyFontSize);
    // Bx holds right ends, unlike the offsets in PrintBandHeaders, so the headings are aligned
    // right and the coefficients end below them.
    for (int b = FirstBand(); b <= LastBand(); ++b)
      PrintTextAt(Bx[static_cast<std::size_t>(b)], std::to_string(BandFrequencies[b]) + " Hz", TTextAlign::taRight,
                  Bold, BodyFontSize);
    if (Description) PrintTextAt(xd, "Material description", TTextAlign::taLeft, Bold, BodyFontSize);
    NextLine();
  };
  Head();
  PrintRule(x0, FRightMarginInPixels - CmX(0.15));
  for (const TRoomMaterialFileMaterial& M : File.Materials) {
    SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
    if (LinesLeftOnPage() <= 0) {
      NewPageAndStart();
      PrintTitle("Continued....Material Library for room");
      Head();
    }
    PrintNumberAt(MatEnd, BodyFontSize, std::to_string(M.MaterialNo), 0, Regular);
    for (int b = FirstBand(); b <= LastBand(); ++b)
      PrintNumberAt(Bx[static_cast<std::size_t>(b)], BodyFontSize, FloatToStrFixed(3, M.AbsCoeffs[b]), 3, Regular);
    // The list shows the name; a calculator formula follows a tab. A long name goes on over the
    // next lines of its column.
    if (Description) {
      // Without a tab, find returns npos and the whole text is used. The width ends at the same
      // place as the clipping in PrintClippedText, so wrapped lines aren't cut there. The numbers
      // printed before have left the body font set, in which the words are measured.
      const std::vector<std::string> Parts =
          WrapToWidth(M.Text.substr(0, M.Text.find('\t')), FRightMarginInPixels - CmX(0.15) - xd);
      for (std::size_t k = 0; k < Parts.size(); ++k) {
        // The first part shares the line with the coefficients, and each later part moves down
        // first. The NextLine after the loop then ends the material, however many parts it had.
        if (k > 0) {
          NextLine();
          SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
          if (LinesLeftOnPage() <= 0) {
            NewPageAndStart();
            PrintTitle("Continued....Material Library for room");
            Head();
            SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
          }
        }
        PrintClippedText(xd, Parts[k]);
      }
    }
    NextLine();
  }
}

// ---- room conditions and calculation parameters ----

void TOutPrint::PrintRoomAndTraceInfo() {
  if (!PrintIt || RoomSetup == nullptr) return;
  const TRoomSetupRecord& S = *RoomSetup;
  // One less than the number of bands printed; the constants in the two EnsureLines calls make up
  // for it.
  const int Bands = LastBand() - FirstBand();
  // Humidity and temperature take two lines, the warning that replaces them only one.
  EnsureLines(Bands + 10 + (S.DisableAirAbsorption ? 0 : 1));
  PrintTitle("Room conditions");
  if (S.DisableAirAbsorption) {
    PrintTextAt(Margin1, "Warning: Air absorption disabled, Humidity and Temperature are not taken into acount!",
                TTextAlign::taLeft, Bold, BodyFontSize);
    NextLine();
  } else {
    LabelLine("Humidity", FloatToStrFixed(2, S.RelativeHumidity) + " %");
    LabelLine("Temperature", FloatToStrFixed(2, S.Temperature) + "\u00b0C");
  }
  // 63 Hz is never listed: the background noise starts at 125 Hz.
  for (int b = std::max(2, FirstBand()); b <= LastBand(); ++b) {
    NextLine();
    // -999 dB stands for a level that was never given.
    LabelLine("Background noise at " + std::to_string(BandFrequencies[b]) + " Hz",
              S.BackgroundNoise[b] <= -998.5f ? std::string("not set")
                                              : FloatToStrFixed(2, S.BackgroundNoise[b]) + " dB");
  }
  NextLine();
  NextLine();

  EnsureLines(Bands + 17);
  PrintTitle("Calculation parameters");
  // The zeros are printed as they are when there is no source list.
  int32_t Used = 0, Lost = 0, Active = 0;
  int64_t Flights = 0;
  float MeanFreePath = 0;
  if (SourceList != nullptr) SourceList->TotalRaysInfo(Used, Lost, Flights, Active, MeanFreePath, JobNo);
  // No rays used: nothing was lost.
  const double LostPercent = Used != 0 ? static_cast<double>(Lost) * 100.0 / Used : 0.0;
  LabelLine("Number of rays used", std::to_string(Used) + "    (rays lost " + std::to_string(Lost) + "  =  " +
                                       FloatToStrFixed(1, LostPercent) + " %)");
  LabelLine("Impulse response length", std::to_string(S.ImpulseResponseLength) + " ms");
  LabelLine("Max. reflection order", std::to_string(S.MaxReflectionOrder));
  LabelLine("Impulse response resolution", FloatToStrFixed(4, S.ImpulseResponseResolution) + " ms");
  LabelLine("Transition order", std::to_string(S.TransitionOrder));
  LabelLine("Number of early rays", std::to_string(S.NumberOfEarlyRays));
  LabelLine("Number of early scatter rays", std::to_string(S.NumberOfEarlyScatterRays));
  static constexpr const char* Angular[] = {"Disabled", "All materials", "Soft materials only"};
  // A value above 2 is held at the last text, so the index can't run past the three names. The
  // scattering method below is treated in the same way.
  LabelLine("Angular absorption", Angular[std::min<int>(S.AngularAbsorptionMethod, 2)]);
  LabelLine("Screen diffraction", S.ScreenDiffraction ? "On" : "Off");
  static constexpr const char* Scattering[] = {"None (s=0)", "Actual", "Full scatter (S=1)"};
  LabelLine("Surface scattering", Scattering[std::min<int>(S.DiffusionMethod, 2)]);
  LabelLine("Oblique Lambert", S.ObliqueLambert ? "On" : "Off");
  LabelLine("Reflection based scatter", S.DiffractionSurfaces != 0 ? "Enabled" : "Disabled");
  LabelLine("Key diffraction frequency", std::to_string(S.KeyDiffractionFrequency) + " Hz");
  LabelLine("Interior margin", FloatToStrFixed(2, S.InteriorMargin) + " m");
  LabelLine("Uniform scatter for coeff. > ", FloatToStrFixed(2, S.UniformScatterLimit));
  NextLine();
  PrintTextAt(FPageCenterX,
              "(Ray flights processed  " + std::to_string(Flights) + ")    " + "(Mean free path  " +
                  FloatToStrFixed(2, MeanFreePath) + " m)",
              TTextAlign::taCenter, Regular, BodyFontSize);
  NextLine();
  NextLine();
}

// Lines covers the whole block including the rows the caller adds, which is why the grid settings
// ask for more than the point settings. The direction is left blank when there is no job list or
// the job number is out of range.
void TOutPrint::PrintResponseSettingsHead(int Lines, const std::string& Title) {
  EnsureLines(Lines);
  PrintTitle(Title);
  LabelLine("Receiver looking towards",
            TrimLeftStr(JobList != nullptr && JobNo >= 1 && JobNo <= MaxJobs ? JobList->GetReceiverTowardsString(JobNo)
                                                                             : std::string()));
}

void TOutPrint::PrintPointRespInfo() {
  if (!PrintIt) return;
  PrintResponseSettingsHead(4, "Point response settings");
  NextLine();
}

void TOutPrint::PrintGridRespInfo() {
  if (!PrintIt) return;
  PrintResponseSettingsHead(6, "Grid response settings");
  // Without a grid list the default parameters are printed.
  const TGridResponseParams P = GridSurfacesList != nullptr ? GridSurfacesList->Params : TGridResponseParams{};
  LabelLine("Distance between receivers", FloatToStrFixed(2, P.ReceiverSpacing) + " m");
  LabelLine("Receiver height (above receiver surfaces)", FloatToStrFixed(2, P.ReceiverHeight) + " m");
  NextLine();
}

// ---- parameter tables ----

void TOutPrint::PrintParametersOrderedByReceiver(const TParserResultsArr& ParserResultsArr,
                                                 const TViewParameterSet& View,
                                                 const std::vector<int32_t>& ReceiverNumbers) {
  if (!PrintIt) return;
  const int n = static_cast<int>(ParserResultsArr.size());
  SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
  // The number of lines that should stay together. A table that can fit on a page counts its rows
  // and two head lines, so 20 receivers give 22. With 80 receivers and 60 lines a page it is 2:
  // the table then starts where it is and breaks between rows.
  const int r = LinesPerPage() < n ? 2 : n + 2;
  const int x0 = X0();
  const std::string Corner = "Receiver\\Band (Hz)";
  // A receiver without a number in the list is shown by its position, counted from 1.
  const auto Number = [&](int k) {
    return std::to_string(static_cast<std::size_t>(k) < ReceiverNumbers.size() ? ReceiverNumbers[static_cast<std::size_t>(k)]
                                                                               : k + 1);
  };
  // Head sets both, and the rows and closing rule read them, so each table must call Head before
  // its first row.
  TBandEnds Ends{};
  int LastEnd = 0;

  // One table per parameter; a table longer than a page goes on under the continuation title
  // with its head repeated.
  const auto Table = [&](const std::string& Title, const std::string& Continued, const auto& Params, bool Bands) {
    EnsureLines(r + 4);
    PrintTitle(Title);
    for (std::size_t i = 0; i < Params.size(); ++i) {
      const auto Head = [&] {
        PrintTextAt(x0, NameWithUnit(Params[i]), TTextAlign::taLeft, Bold, BodyFontSize);
        NextLine();
        if (Bands) {
          PrintTextAt(x0, Corner, TTextAlign::taLeft, Bold, BodyFontSize);
          LastEnd = PrintBandHeaders(x0 + FCanvas->TextWidth(Corner), Ends);
        } else {
          // The broad-band value stands under the first band column of the band tables.
          LastEnd = x0 + WidthIn(Corner, Bold) + RoundI(FirstBand() * 1.2 * FCMInPixelsX) +
                    FCanvas->TextWidth(std::to_string(BandFrequencies[FirstBand()]));
          PrintTextAt(x0, "Receiver", TTextAlign::taLeft, Bold, BodyFontSize);
        }
        NextLine();
        PrintRule(Margin1, LastEnd);
      };
      SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
      // One line more than the rows and the head: the rules and line gaps take about one.
      if (r > 2 && LinesLeftOnPage() < r + 1) {
        NewPageAndStart();
        PrintTitle(Continued);
      }
      Head();
      for (int k = 0; k < n; ++k) {
        SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
        // Only the row test splits a table. Head works out the same column positions again on the
        // new page.
        if (LinesLeftOnPage() <= 0) {
          NewPageAndStart();
          PrintTitle(Continued);
          Head();
        }
        const TParserResults& R = ParserResultsArr[static_cast<std::size_t>(k)];
        PrintTextAt(x0, Number(k), TTextAlign::taLeft, Bold, BodyFontSize);
        if (Bands) {
          for (int b = FirstBand(); b <= LastBand(); ++b)
            PrintAligned(Ends[static_cast<std::size_t>(b)], ValueAt(R, i, b), Params[i].NDec);
        } else {
          PrintAligned(LastEnd, CrossAt(R, i), Params[i].NDec);
        }
        NextLine();
      }
      PrintRule(Margin1, LastEnd);
      NextLine();
    }
  };
  // The band parameters come first, then the broad-band ones with the same receivers and row
  // labels.
  Table("Parameters ordered by receiver", "Continued....parameters ordered by receiver",
        View.ViewRoomAcouParameterArray, true);
  Table("Broad band parameters ordered by receiver", "Continued....broad band parameters ordered by receiver",
        View.ViewRoomAcouCrossParameterArray, false);
}

// Prints the block of one receiver: a table by band and, below it, the broad-band values. Callers
// use it once per receiver; SetCounter is kept between the calls and decides which title is
// needed.
void TOutPrint::PrintAEnergyParamsSet(const std::string& RecDescrString, const TParserResults& ParserResults,
                                      const TViewParameterSet& View, const TStageSupportAndIACC& Extras,
                                      bool MeasuredSet, const TSFreqArr& Peak2Noise, const TSFreqArr& SPL2Noise,
                                      const TSFreqArr& DecayRange, const TSFreqArr& BackGroundnoise,
                                      float Distortion2Noise) {
  if (!PrintIt) return;
  const std::string Kind = MeasuredSet ? "Measured" : "Simulated";
  const auto& BandParams = View.ViewRoomAcouParameterArray;
  const auto& CrossParams = View.ViewRoomAcouCrossParameterArray;
  // Estimates the height of the block so that it can move to a new page as a whole. Eight band
  // parameters with stage support, not measured, give 8 + 4 + 9 = 21 lines.
  const int B = static_cast<int>(BandParams.size()) + 4 + (Extras.STAvailable ? 9 : 0) +
                (Extras.IACCAVailable ? 6 : 0) + (MeasuredSet ? 2 : 0);
  // The first block also brings the main title, and four more lines are asked for so that the two
  // stay together.
  if (SetCounter == 1) {
    EnsureLines(B + 4);
    PrintTitle(Kind + " energy parameters");
  }
  if (EnsureLines(B)) PrintTitle("Continued...." + Kind + " energy parameters");
  ++SetCounter;

  const int x0 = X0();
  // The widest name or unit in bold, or 0 for an empty list. The columns thus adapt to the
  // parameters chosen in the view.
  const auto Widest = [&](const auto& Params, bool Units) {
    int W = 0;
    for (const TNameUnitNDec& P : Params) W = std::max(W, WidthIn(Units ? P._Unit : P.Name, Bold));
    return W;
  };
  int s = Widest(BandParams, false) + CmX(0.5);
  int u = Widest(BandParams, true) + CmX(0.5);
  PrintTextAt(x0, RecDescrString, TTextAlign::taLeft, Bold, BodyFontSize);
  NextLine();
  PrintTextAt(x0, "Band (Hz)", TTextAlign::taLeft, Bold, BodyFontSize);
  TBandEnds Ends{};
  // The bands start after the name column s and the unit column u. Units are centred on x0 + s, so
  // they reach to both sides of that line.
  const int LastEnd = PrintBandHeaders(x0 + s + u, Ends);
  NextLine();
  PrintRule(Margin1, LastEnd);

  // Draws the label and the unit, then hands the right end and the number of each band to
  // ValueOfBand. The kinds of values below differ only in that callback.
  const auto Row = [&](const std::string& Name, const std::string& Unit, const auto& ValueOfBand) {
    PrintTextAt(x0, Name, TTextAlign::taLeft, Bold, BodyFontSize);
    PrintTextAt(x0 + s, Unit, TTextAlign::taCenter, Bold, BodyFontSize);
    for (int b = FirstBand(); b <= LastBand(); ++b) ValueOfBand(Ends[static_cast<std::size_t>(b)], b);
    NextLine();
  };
  // For arrays that start at index 0 with band 1, hence b - 1. Decimals is copied because this
  // parameter is gone when the returned function runs; Values is only referred to and must live
  // until Row is done.
  const auto Fixed = [&](const auto& Values, int Decimals) {
    return [&, Decimals](int X, int b) {
      PrintNumberAt(X, BodyFontSize, FloatToStrFixed(Decimals, Values[static_cast<std::size_t>(b - 1)]), 3, Regular);
    };
  };
  // For arrays indexed by the band number itself. The column is three decimals wide although two
  // are printed, which puts the separators under those of the other rows.
  const auto Bands = [&](const TSFreqArr& Values) {
    return [&](int X, int b) { PrintNumberAt(X, BodyFontSize, FloatToStrFixed(2, Values[b]), 3, Regular); };
  };
  for (std::size_t i = 0; i < BandParams.size(); ++i) {
    // The row is skipped but i still counts it, so the later parameters keep matching their
    // results.
    if (MeasuredSet && BandParams[i].MeasuredOff) continue;
    Row(BandParams[i].Name, BandParams[i]._Unit,
        [&](int X, int b) { PrintAligned(X, ValueAt(ParserResults, i, b), BandParams[i].NDec); });
  }
  if (Extras.STAvailable) {
    Row("STearly", "dB", Fixed(Extras.STearly, 2));
    Row("STlate", "dB", Fixed(Extras.STlate, 2));
    Row("STtotal", "dB", Fixed(Extras.STtotal, 2));
  }
  if (MeasuredSet) {
    // The source power comes from the measurement settings, not from the results. It is copied
    // into the array type that Bands takes.
    TSFreqArr Power{};
    for (int b = 1; b <= 8; ++b) Power[b] = static_cast<float>(SetupParameters.Measurement.MeasurementSourcePower[b]);
    Row("Source power", "dB", Bands(Power));
    Row("Background noise", "dB", Bands(BackGroundnoise));
    Row("SPL/Noise", "dB", Bands(SPL2Noise));
    Row("Peak/Noise", "dB", Bands(Peak2Noise));
    Row("Decay range", "dB", Bands(DecayRange));
  }
  if (Extras.IACCAVailable) {
    Row("IACCearly", "", Fixed(Extras.IACCearly, 3));
    Row("IACClate", "", Fixed(Extras.IACClate, 3));
    Row("IACCtotal", "", Fixed(Extras.IACCtotal, 3));
  }
  PrintRule(Margin1, LastEnd);

  // The columns are measured again, as the broad-band names and units have their own widths.
  // LastEnd is kept, so the rules stay as long as those of the band table.
  s = Widest(CrossParams, false) + CmX(0.5);
  u = Widest(CrossParams, true) + CmX(0.5);
  // Room for the number between name and unit: values end at x0 + s + z and units are centred u
  // further right.
  const int z = WidthIn("0000000", Regular);
  // If the broad-band part has to move to a new page, the receiver's description is repeated so
  // that the values can still be assigned to it.
  if (EnsureLines(static_cast<int>(CrossParams.size()) + 2)) {
    PrintTitle("Continued....Energy parameters");
    PrintTextAt(x0, "Continued..." + RecDescrString, TTextAlign::taLeft, Bold, BodyFontSize);
    NextLine();
    PrintRule(Margin1, LastEnd);
  }
  const auto CrossRow = [&](const std::string& Name, const std::string& Value, int Decimals, const std::string& Unit) {
    PrintTextAt(x0, Name, TTextAlign::taLeft, Bold, BodyFontSize);
    PrintNumberAt(x0 + s + z, BodyFontSize, Value, Decimals, Regular);
    PrintTextAt(x0 + s + u + z, Unit, TTextAlign::taCenter, Bold, BodyFontSize);
    NextLine();
  };
  for (std::size_t i = 0; i < CrossParams.size(); ++i) {
    if (MeasuredSet && CrossParams[i].MeasuredOff) continue;
    // The three-decimal column lines up values that are printed with different numbers of
    // decimals.
    CrossRow(CrossParams[i].Name, TrimStr(FormatFloatAligned(10, CrossParams[i].NDec, 3, CrossAt(ParserResults, i))),
             3, CrossParams[i]._Unit);
  }
  if (Extras.STAvailable) {
    CrossRow("STearly(average)", FloatToStrFixed(2, Extras.STearlyAverage), 3, "dB");
    CrossRow("STlate(average)", FloatToStrFixed(2, Extras.STlateAverage), 3, "dB");
    CrossRow("STtotal(average)", FloatToStrFixed(2, Extras.STtotalAverage), 3, "dB");
  }
  if (MeasuredSet) CrossRow("Distortion/Noise", FloatToStrFixed(2, Distortion2Noise), 3, "dB");
  PrintRule(Margin1, LastEnd);
  NextLine();
}

// Prints statistics over a group of results, one block per parameter and without a title of its
// own.
void TOutPrint::PrintMinAvrMax(const TViewParameterSet& View, const TParserResults& MinParserResults,
                               const TParserResults& AvrParserResults, const TParserResults& MaxParserResults,
                               const TParserResults& StdDevParserResults) {
  if (!PrintIt) return;
  const int x0 = X0();
  NextLine();
  const auto& BandParams = View.ViewRoomAcouParameterArray;
  for (std::size_t i = 0; i < BandParams.size(); ++i) {
    const TNameUnitNDec& P = BandParams[i];
    // One line each for the name, the bands and the four rows, and one for the rules, so a block
    // isn't split between pages.
    EnsureLines(7);
    PrintTextAt(x0, P.Name + " " + PadOrCutRight(P._Unit, 4), TTextAlign::taLeft, Bold, BodyFontSize);
    NextLine();
    PrintTextAt(x0, "Band (Hz)", TTextAlign::taLeft, Bold, BodyFontSize);
    TBandEnds Ends{};
    const int LastEnd = PrintBandHeaders(x0 + WidthIn("Band (Hz)XXXXX", Bold) + CmX(0.3), Ends);
    NextLine();
    PrintRule(Margin1, LastEnd);
    // The order on paper is minimum, maximum, average, deviation, which differs from the order of
    // the arguments. The pointers are used only inside this loop.
    const std::pair<const char*, const TParserResults*> Rows[] = {{"Minimum", &MinParserResults},
                                                                  {"Maximum", &MaxParserResults},
                                                                  {"Average", &AvrParserResults},
                                                                  {"Standard deviation", &StdDevParserResults}};
    for (const auto& [Label, R] : Rows) {
      PrintTextAt(x0, Label, TTextAlign::taLeft, Bold, BodyFontSize);
      // All four rows use the parameter's own number of decimals for text and column alike, so
      // their separators line up within the block.
      for (int b = FirstBand(); b <= LastBand(); ++b)
        PrintNumberAt(Ends[static_cast<std::size_t>(b)], BodyFontSize,
                      TrimStr(FormatFloatAligned(10, P.NDec, P.NDec, ValueAt(*R, i, b))), P.NDec, Regular);
      NextLine();
    }
    PrintRule(Margin1, LastEnd);
    NextLine();
  }
  const auto& CrossParams = View.ViewRoomAcouCrossParameterArray;
  for (std::size_t i = 0; i < CrossParams.size(); ++i) {
    const TNameUnitNDec& P = CrossParams[i];
    EnsureLines(6);
    const int RuleEnd = FRightMarginInPixels - CmX(0.15);
    PrintRule(Margin1, RuleEnd);
    const std::pair<const char*, const TParserResults*> Rows[] = {{", minimum = ", &MinParserResults},
                                                                  {", maximum = ", &MaxParserResults},
                                                                  {", Average = ", &AvrParserResults},
                                                                  {", Std.dev. = ", &StdDevParserResults}};
    // Each label begins with a comma and completes the name, so a line reads as the parameter, its
    // statistic and the value.
    for (const auto& [Label, R] : Rows) {
      PrintTextAt(x0, P.Name + Label + TrimStr(FormatFloatAligned(10, P.NDec, 3, CrossAt(*R, i))), TTextAlign::taLeft, Bold,
                  BodyFontSize);
      NextLine();
    }
    PrintRule(Margin1, RuleEnd);
    NextLine();
  }
  NextLine();
}

// ---- spatial decay ----

void TOutPrint::PrintDL2Result(const TDL2_STI_Curves& DL2, float AWeightedBackgroundNoise, bool DoSTI) {
  if (!PrintIt) return;
  const int x0 = X0();
  EnsureLines(7);
  PrintTitle("DL2 parameters");
  PrintTextAt(x0, "Band (Hz)", TTextAlign::taLeft, Bold, BodyFontSize);
  TBandEnds Ends{};
  const int LastEnd = PrintBandHeaders(x0 + WidthIn("Band (Hz)", Bold) + CmX(0.3), Ends);
  NextLine();
  PrintRule(Margin1, LastEnd);
  // Values is indexed by band number, and the two decimals fill the column up to the right end of
  // its heading.
  const auto Row = [&](const std::string& Label, const TFreqArr& Values) {
    PrintTextAt(x0, Label, TTextAlign::taLeft, Bold, BodyFontSize);
    for (int b = FirstBand(); b <= LastBand(); ++b)
      PrintNumberAt(Ends[static_cast<std::size_t>(b)], BodyFontSize, FloatToStrFixed(2, Values[b]), 2, Regular);
    NextLine();
  };
  Row("DL2 (dB)", DL2.DL2);
  Row("  correlation", DL2.DL2Correlation);
  PrintRule(Margin1, LastEnd);
  const auto BoldLine = [&](const std::string& Text) {
    PrintTextAt(x0, Text, TTextAlign::taLeft, Bold, BodyFontSize);
    NextLine();
  };
  BoldLine("DL2(A) (125 - 4000 Hz) =" + FloatToStrFixed(2, DL2.DL2A) + " dB   (Correllation: " +
           FloatToStrFixed(2, DL2.DL2ACorrelation) + ")");
  BoldLine("DL2(Lin) (125 - 4000 Hz) =" + FloatToStrFixed(2, DL2.DL2Lin) + " dB   (Correllation: " +
           FloatToStrFixed(2, DL2.DL2LinCorrelation) + ")");
  PrintRule(Margin1, LastEnd);
  BoldLine("(Rmin; Rmax) = (" + FloatToStrFixed(2, DL2.DL2RMin) + " m; " + FloatToStrFixed(2, DL2.DL2RMax) + " m)");
  // The part below is printed only on request; without it the report ends with the distance range.
  if (!DoSTI) return;

  SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
  // The second part needs its title, a remark and seven lines, so it starts on a new page when ten
  // or fewer lines are left.
  if (LinesLeftOnPage() <= 10) NewPageAndStart();
  NextLine();
  PrintTitle("ISO 3382-3 parameters");
  PrintTextAt(FPageCenterX, "(source is requiered to have speech spectrum)", TTextAlign::taCenter, Regular,
              BodyFontSize);
  NextLine();
  NextLine();
  const auto Aligned = [](float V) { return TrimStr(FormatFloatAligned(10, 2, 2, V)); };
  // The explanations start 1 cm after a sample value text, measured in bold. The column doesn't
  // depend on the actual numbers, so the seven lines share it.
  const int xe = x0 + WidthIn("Lp,A,S, 4 m = 000.00 dB", Bold) + CmX(1);
  const std::pair<std::string, const char*> Lines[] = {
      {"STI(nearest) = " + Aligned(DL2.STI_Nearest), "(STI at nearest work station)"},
      {"rD = " + Aligned(DL2.DistractionDistance) + " metres", "(distraction distance)"},
      {"rC = " + Aligned(DL2.ComfortDistance) + " metres", "(comfort distance"},
      {"rP = " + Aligned(DL2.PrivacyDistance) + " metres", "(privacy distance \u2013 not included in latest revision)"},
      {"D2,S = " + FloatToStrFixed(2, DL2.DL2A8kHz) + " dB", "(Spatial decay rate of A-weighted SPL of speech, 125-8000 Hz)"},
      {"Lp,A,S, 4 m = " + Aligned(DL2.LpA8kHz_S4m) + " dB", "(A-weighted speech at 4 metres, 125-8000 Hz)"},
      {"Lp,A,B = " + FloatToStrFixed(2, AWeightedBackgroundNoise) + " dB", "(A-weighted background noise, 125-8000 Hz)"}};
  for (const auto& [Value, Explanation] : Lines) {
    PrintTextAt(x0, Value, TTextAlign::taLeft, Bold, BodyFontSize);
    PrintTextAt(xe, Explanation, TTextAlign::taLeft, Regular, BodyFontSize);
    NextLine();
  }
  NextLine();
}

// ---- reverberation estimates ----

void TOutPrint::PrintEstimateTable(const std::string& Title,
                                   const std::vector<std::pair<std::string, const TSFreqArr*>>& Rows) {
  // The rows hold pointers to the band arrays, which must therefore live until the table is
  // printed; the callers pass members of the result they were given. This method doesn't test
  // PrintIt, so its callers have to.
  const int x0 = X0();
  EnsureLines(15);
  PrintTitle(Title);
  PrintTextAt(x0, "Band (Hz)", TTextAlign::taLeft, Bold, BodyFontSize);
  TBandEnds Ends{};
  // The extra 2 cm make room for row labels that are much longer than "Band (Hz)".
  const int LastEnd = PrintBandHeaders(x0 + WidthIn("Band (Hz)", Bold) + CmX(2) + CmX(0.3), Ends);
  NextLine();
  PrintRule(Margin1, LastEnd);
  for (const auto& [Label, Values] : Rows) {
    PrintTextAt(x0, Label, TTextAlign::taLeft, Bold, BodyFontSize);
    for (int b = FirstBand(); b <= LastBand(); ++b)
      PrintNumberAt(Ends[static_cast<std::size_t>(b)], BodyFontSize, FloatToStrFixed(2, (*Values)[b]), 2, Regular);
    NextLine();
  }
  PrintRule(Margin1, LastEnd);
}

// Prints what the estimate was based on, under the table. An empty VolumeText means that no volume
// is known, and it suppresses the area as well as the volume line.
void TOutPrint::PrintEstimateParameters(int SourceItemIndex, int32_t Rays, double Area, double MeanFreePath,
                                        const std::string& VolumeText) {
  SetPrintFont(BodyFontSize, Regular, TTextAlign::taLeft);
  // With more than 13 lines left the description follows after two blank lines; otherwise it
  // starts at the top of a new page.
  if (LinesLeftOnPage() > 13) {
    NextLine();
    NextLine();
  } else {
    NewPageAndStart();
  }
  PrintThisSourceInfo(SourceItemIndex);
  EnsureLines(14);
  PrintTitle("Calculation parameters");
  LabelLine("Rays used", std::to_string(Rays));
  if (!VolumeText.empty()) LabelLine("Active surface area", FloatToStrFixed(2, Area) + " m\u00b2 (estimated)");
  LabelLine("Estimated mean free path", FloatToStrFixed(2, MeanFreePath) + " m");
  if (!VolumeText.empty()) LabelLine("Volume used", VolumeText);
}

void TOutPrint::PrintGlobalEst(const TGlobalRTData& GlobalRTData, int SourceItemIndex) {
  if (!PrintIt) return;
  PrintEstimateTable("Global Estimate Reverberation",
                     {{"T20", &GlobalRTData.GlobalRT20}, {"T30", &GlobalRTData.GlobalRT30}});
  // The global estimate measures no volume (its file holds 0), so the area 4 V / mean free path
  // takes the room's own: the volume set in the room set-up, else the one its surfaces enclose.
  // Without a volume, or without a counted free path, the two lines are left out.
  double Volume = GlobalRTData.Volume;
  std::string Unit = " m\u00b3 (estimated)";
  // Written as a negation so that a value that is not a number is replaced as well, not just zero
  // or less.
  if (!(Volume > 0)) {
    if (RoomSetup != nullptr && RoomSetup->VolumeIsSetByUser && RoomSetup->UserDefinedVolume > 0) {
      Volume = RoomSetup->UserDefinedVolume;
      Unit = " m\u00b3 (manual setting)";
    } else {
      Volume = RoomData != nullptr ? EnclosedRoomVolume() : 0.0;
      Unit = " m\u00b3";
    }
  }
  const double MeanFreePath = GlobalRTData.MeanFreePath;
  // All three tests are needed before the division. A volume of 200 m³ and a free path of 2.5 m
  // give an area of 4 * 200 / 2.5 = 320 m².
  const bool Known = Volume > 0 && MeanFreePath > 0 && MeanFreePath < 1e20;  // 1e20: no free path
  PrintEstimateParameters(SourceItemIndex, GlobalRTData.RayNumber, Known ? 4 * Volume / MeanFreePath : 0.0,
                          MeanFreePath, Known ? FloatToStrFixed(2, Volume) + Unit : std::string());
}

void TOutPrint::PrintQuickEst(const TQuickRTResult& QuickRTResult, int SourceItemIndex) {
  if (!PrintIt) return;
  const TQuickRTResult& Q = QuickRTResult;
  PrintEstimateTable("Quick Estimate Reverberation", {{"TEyring", &Q.TEyr},
                                                      {"TEyring (modified)", &Q.ModTEyr},
                                                      {"TSabine", &Q.TSab},
                                                      {"TSabine (modified)", &Q.ModTSab},
                                                      {"T Arau-Puchades", &Q.TArauPuchades},
                                                      {"T Arau-Puchades (modifed)", &Q.ModTArauPuchades}});
  // A volume set by the user is shown together with the estimated one, so the two can be compared;
  // otherwise the estimate stands alone. The text is never empty, so the area and volume lines
  // always appear here.
  const std::string Volume =
      RoomSetup != nullptr && RoomSetup->VolumeIsSetByUser
          ? FloatToStrFixed(2, RoomSetup->UserDefinedVolume) + "m\u00b3 (manual setting, estimated volume: " +
                FloatToStrFixed(2, Q.EstimatedRoomVolume) + " m\u00b3)"
          : FloatToStrFixed(2, Q.EstimatedRoomVolume) + " m\u00b3 (estimated)";
  // The area is the one stored with the room, not derived from volume and free path as for the
  // global estimate. Without room data it prints as 0.
  PrintEstimateParameters(SourceItemIndex, Q.RayNumber, RoomData != nullptr ? RoomData->AbsorbingArea : 0.0, Q.MeanFreePath, Volume);
}

}  // namespace telvo
