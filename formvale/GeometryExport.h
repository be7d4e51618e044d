#pragma once
// The extrusion of the model into geometry text for Telvo: every wall and cap of every surface
// and of its copies as numbered points and surfaces, equal points merged, grouped by layer; and
// the hand-over, which writes the text beside the project and starts Telvo on it.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "formvale/ExtrusionModel.h"

namespace telvo::formvale {

// The items of the unit choice; any but the first writes a Unit line with its first word.
extern const std::vector<std::string> UnitItems;

struct TExportOptions {
  int UnitIndex = 0;
  bool MPt = false;    // one MPt block instead of a Pt statement per point
  bool MSurf = false;  // one MSurf statement per surface copy (not while layers are in use)
};

// Exchange sort of the surfaces by layer number (not stable, as the program always sorted).
void SortSurfacesByLayer(TExtrusionModel& Model);
// Removes redundant points (equal neighbours, points on a straight run of walls) and then the
// surfaces left with one point or two equal points.
void CleanSurfaces(TExtrusionModel& Model);

// Runs the export: sorts by layer when layers are in use, cleans the surfaces, and returns the
// geometry text (empty when it would hold 2 points or fewer). The model keeps the sorting and
// the clean-up.
std::string ExportGeometryText(TExtrusionModel& Model, const TExportOptions& Options);

// The geometry file beside the project: its name with the extension replaced by ".par".
std::string ParFileName(const std::string& ProjectFileName);
// Telvo's program file beside this program.
std::string TelvoProgramPath();

// Writes the geometry file for Telvo: "###", the text, "###", in Windows-1252 with CR LF.
bool WriteParFile(const std::string& FileName, const std::string& Text, std::string& Error);

// Starts a program with an argument list; true when it started.
using TStartProgram = std::function<bool(const std::vector<std::string>& Argv)>;

// A hand-over is accepted at most once in 3 seconds.
class THandOverGate {
 public:
  using TClock = std::chrono::steady_clock;
  bool Accept(TClock::time_point Now);

 private:
  bool FStarted = false;
  TClock::time_point FStartTime;
};

// Writes the geometry file for the project and starts Telvo on it. Nothing is started when the
// file could not be written. Returns an empty text, or what went wrong.
std::string HandOverToTelvo(const std::string& ProjectFileName, const std::string& Text,
                            const TStartProgram& Start);

}  // namespace telvo::formvale
