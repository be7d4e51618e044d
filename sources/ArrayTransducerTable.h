#pragma once
// What the transducer table of the array source editor decides without a window: the 22 columns
// and their texts, how an edited cell changes a transducer, the row commands, the ordering by
// height, the directivity files offered per row, the warning colours of missing files, and
// whether an edited array changed in a way that needs a question on closing.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sources/SourceEditing.h"
#include "sources/SourceKinds.h"

namespace telvo {

inline constexpr int TransducerColumnCount = 22;
// Columns 4..6 the position, 13..20 the eight band levels.
enum TTransducerColumn : int {
  tcNumber = 0, tcComment = 1, tcSubPath = 2, tcDirectivity = 3, tcX = 4, tcY = 5, tcZ = 6,
  tcAzimuth = 7, tcElevation = 8, tcRotation = 9, tcInvertPhase = 10, tcDelay = 11, tcGain = 12,
  tcEq63 = 13, tcEq8000 = 20, tcPart = 21
};
const char* TransducerColumnHeader(int Column);

// A decimal as typed: point and comma both separate the decimals; blanks around are ignored.
bool ParseDecimal(const std::string& Text, double& Value);

// The cell's text (row from 1 is transducer Row - 1); the check-box column shows nothing.
std::string TransducerCellText(const TArraySourceObj& Array, int Row, int Column);
// The value a numeric cell edits (position in the user's unit), for the spin editors.
double TransducerCellValue(const TArraySourceObj& Array, int Row, int Column);
struct TCellRange {
  double Min = 0, Max = 0, Step = 1, Page = 10;
  int Decimals = 3;
};
// The spin editor's range of a numeric column; False for the others.
bool TransducerCellRange(int Column, TCellRange& Range);

// Writes an edited cell into transducer Row - 1. Texts of numeric columns are decimals (point or
// comma); the position is in the user's unit. False when nothing changed (equal value, header
// row, bad number). A new file reads the CF2 data of the file (ReadTransducerCF2Data).
bool SetTransducerCell(TArraySourceObj& Array, int Row, int Column, const std::string& Text);
// The part display and filter of a newly chosen file; the phase file's presence when the file
// carries no filter section.
void ReadTransducerCF2Data(TArraySourceObj& Array, int Index);

// ---- ordering by height ----
// Orders the transducers top first (three unstable record sorts: x, y ascending, z descending)
// and puts the lowest at 0 ("Rel. standing") or the highest at 0 ("Rel. hanging"). Returns the
// new index of the transducer that was at Selected (Selected itself when nothing was re-ordered).
int SortTransducers(TArraySourceObj& Array, int Selected);

// ---- row commands; each returns the row (from 1) to select ----
int AddTransducerRow(TArraySourceObj& Array);
int InsertTransducerRow(TArraySourceObj& Array, int Row);
int DeleteTransducerRow(TArraySourceObj& Array, int Row);
// A whole copy of transducer From (row) onto To (row); False when From is not another data row.
bool PasteTransducerRow(TArraySourceObj& Array, int From, int To);
// Only the field of Column; False as above, and for the columns that copy nothing.
bool PasteTransducerColumn(TArraySourceObj& Array, int From, int To, int Column);
void ScaleTransducers(TArraySourceObj& Array, double Factor);

// ---- directivity files ----
struct TTransducerFileKinds {
  bool So8 = true, CF1 = true, CF2 = true;
};
// The files of Folder (the full path) that a toggle admits and whose size fits their kind, in
// natural order.
std::vector<std::string> ListTransducerFiles(const std::string& Folder, const TTransducerFileKinds& Kinds);
// "" for the directivity folder, then every sub-folder holding files, each ending in "\".
std::vector<std::string> ListTransducerFolders();
std::string TransducerFolderPart(const std::string& SourceType);
std::string TransducerFilePart(const std::string& SourceType);

enum class TCellWarning : uint8_t { None, Missing, Table };
// Column 2: the folder is missing; column 3: the file (or the phase file it needs) is missing,
// or a table file (yellow).
TCellWarning TransducerCellWarning(const TArraySourceObj& Array, int Row, int Column);

// The CLF viewer is offered for a data row whose file is not ".So8".
bool CLFViewerOffered(const TArraySourceObj& Array, int Row);
// The first transducer (index) whose directivity file is missing, -1 when all exist.
int FirstTransducerWithoutFile(const TArraySourceObj& Array);

// ---- closing ----
// The transducers as the closing question sees them: changed acoustically, only in
// descriptions and folders, or not at all.
TPointSourceChange CompareTransducers(const TArraySourceObj& Stored, const TArraySourceObj& Edited);
// What closing the array editor must do: Position (mounting point moved), Other (any other
// value), StoreOnly (descriptions and folders) or None.
TPointSourceChange ClassifyArraySourceChange(const TArraySourceObj& Stored, const TArraySourceObj& Edited);

}  // namespace telvo
