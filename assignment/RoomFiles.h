#pragma once
// The room's files as opening a room sees them: the room key of a file name, whether a room's
// geometry is there, the statistics room, the working files an assignment may write beside a
// room, and the summary that the open dialog shows for a room it points at.

#include <string>

#include "setup/FileKinds.h"

namespace telvo {

// The extension of the last path component, from its last dot ("" without one); "\" counts as
// "/". UpperCaseExtension is the same in upper case (ASCII), for comparing without case.
std::string LastExtension(const std::string& Path);
std::string UpperCaseExtension(const std::string& Path);

// The room key of a room's geometry file or archive: the path without the extension of its last
// component (only the last dot counts, so "Hall.v2.Par" gives "Hall.v2"). "\" counts as "/".
std::string RoomKeyOfPath(const std::string& Path);

// The room named Base (a room key) has a ".Sur" or ".Par" file, found without regard to case.
bool GeometryFileExists(const std::string& Base);

// The room that the measured-response loading writes for its statistics: "Statistics" in the
// folder "Statistics" of the common data folder (created when missing). It never enters the
// recent files and is erased when it goes.
std::string StatisticsRoomBaseName();
bool IsStatisticsRoom(const std::string& BaseName);

// The room's working files that an assignment may write (every kind without a number but the
// geometry itself), and which of them were there when the object was made: a failed assignment
// takes away what it wrote, and only that. Both look at the room named by RoomBaseName.
class TWorkingFilesBefore {
 public:
  TWorkingFilesBefore();
  void EraseNewFiles() const;

 private:
  static SetOfTFiles Present();
  SetOfTFiles FExisting;
};

// The summary that the open dialog shows for a room file it points at.
struct TRoomPreview {
  std::string Caption;   // the status text: prefix, file name and the result counts; empty
                         // when FileName names no room
  std::string Snapshot;  // the room's picture file; empty when there is none yet
};

// The preview of FileName; when that file does not exist, of the dialog's current file name
// DialogFileName. The result counts are the jobs with single-point, multi-point and grid results
// and the wave results of all jobs. RoomBaseName is left as it was.
TRoomPreview RoomPreview(const std::string& FileName, const std::string& DialogFileName);

}  // namespace telvo
