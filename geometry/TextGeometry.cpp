// Reading the room's geometry text: the statement file, or the older corner-and-surface file.

#include <filesystem>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "geometry/OldFormat.h"
#include "geometry/PreProcessedGeometry.h"
#include "geometry/ReadGeometry.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"

namespace telvo {

// Returns true only when one of the two text files was read, holds corners and surfaces, and
// passes the size check. The two early refusals only show a message, as no file has been read yet;
// later failures go through the shared error exit at the end.
bool TReadGeometry::ReadTextGeometry(bool ParExists, bool SurExists) {
  const std::string ParName = platform::ResolveFileName(RoomFileNameOfKind(TFiles::Parametric, 0));
  const std::string SurName = platform::ResolveFileName(RoomFileNameOfKind(TFiles::Sur, 0));
  if (ParExists && SurExists) {
    SetError("Conflicting files:" + std::filesystem::path(SurName).filename().string() + " and " +
                 std::filesystem::path(ParName).filename().string() + "\r\n" +
                 "One of the files will have to be re-named or deleted.",
             0);
    ShowMessageDlg(ErrorString, TMsgDlgType::mtError, mbOK, ErrorContextNo);
    return false;
  }
  if (!ParExists && !SurExists) {
    SetError("File not found or invalid room file name:\r\n" + RoomBaseName, 0);
    ShowMessageDlg(ErrorString, TMsgDlgType::mtError, mbOK, ErrorContextNo);
    return false;
  }

  // The lines live for the text read only, also when loading or reading raises.
  struct TLinesGuard {
    // A reference, so the destructor empties the reader's own list. Swapping with a temporary also
    // releases the memory, which clear() need not do.
    std::vector<std::string>& Lines;
    ~TLinesGuard() { std::vector<std::string>().swap(Lines); }
  } Guard{CompleteFileStringList};

  bool Result = false;
  if (ParExists) {
    // Set before reading, because the error exit builds the name of the file to show from this
    // extension.
    RoomGeometryExt = ".Par";
    LoadTextLines(ParName);
    std::string First;
    if (!CompleteFileStringList.empty()) {
      const std::string& Line = CompleteFileStringList[0];
      // Without a tab, find gives npos and substr takes the whole line. An empty file leaves First
      // empty and goes to ReadParFile like any other.
      First = TrimStr(Line.substr(0, Line.find('\t')));
    }
    if (First == "SKETCHUPRAWDATA") {
      // The statements replace the raw data in the file, which is then read as any other.
      std::vector<std::string> Statements;
      // A failed conversion leaves Statements empty, so the file on disk stays untouched and
      // Result stays false.
      try {
        Statements = ConvertPreProcessedFile(CompleteFileStringList);
      } catch (const Exception& E) {
        SetError(std::string("Raw face data could not be converted: ") + E.what(), 0);
      }
      if (!Statements.empty()) {
        // The file is written as UTF-8 with a byte order mark and CRLF line ends.
        std::string Bytes = "\xEF\xBB\xBF";
        for (const std::string& Line : Statements) Bytes += Line + "\r\n";
        std::string Error;
        if (ReplaceFileAtomically(ParName, Bytes, Error) != TReplaceFileResult::Replaced) {
          SetError(Error, 0);
        } else {
          // The list still holds the raw data, so the new statements are loaded before the reader
          // runs.
          LoadTextLines(ParName);
          Result = ReadParFile();
        }
      }
    } else {
      Result = ReadParFile();
    }
  } else {
    RoomGeometryExt = ".Sur";
    LoadTextLines(SurName);
    // Surfaces are read only after the corners succeeded.
    Result = ReadSurCorners(*this) && ReadSurSurfaces(*this);
  }

  if (Result) {
    // Both values are last indexes, not counts: a last corner index of 1 is refused, while a last
    // wall index of 0 is one surface and passes.
    if (RoomData->LastCornerIndex <= 1) {
      SetError("No geometry defined!", 0);
      Result = false;
    } else if (RoomData->LastWallIndex < 0) {
      SetError("No surfaces defined.", 0);
      Result = false;
    } else {
      WriteGeometryCache();
    }
  }
  // A refused size joins the same error exit as a failed read.
  if (Result) Result = CheckRoomSize();
  if (!Result) {
    AskToShowFileInEditor(platform::ResolveFileName(RoomBaseName + RoomGeometryExt), ErrorString,
                          TMsgDlgType::mtError, ErrorContextNo, FileLineNumber, 1, true);
    FrameWhatWasRead();
  }
  return Result;
}

}  // namespace telvo
