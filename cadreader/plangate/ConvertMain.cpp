// plangate-convert: turns one drawing or corner-and-plane file into a room geometry file through
// the Plangate library beside this program. Messages go to the error output; the exit status is
// 0 only when the file was written.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"

namespace {

const char* const Usage =
    "Usage: plangate-convert [options] INPUT OUTPUT.Par\n"
    "  --scale F     metres per drawing unit (1)\n"
    "  --margin M    points closer than M metres are one corner (0.01)\n"
    "  --warp W      largest distance of a corner from its surface's plane (0.01)\n"
    "  --glue        glue coplanar faces into larger surfaces\n"
    "  --upper-case  layer names in upper case\n"
    "  --remove-unused  leave out corners that no surface uses\n"
    "  --origin N    0 none, 1 corner if out of range, 2 corner, 3 centre, 4 lower corner (0)\n"
    "  --unit U      the drawing's unit, whatever the drawing says: metres, decimetres,\n"
    "                centimetres, millimetres, decametres, hectometres, kilometres, inches,\n"
    "                feet, yards or miles\n"
    "  --flat-polylines  closed flat polylines and full circles become surfaces\n"
    "  --circle N    segments per full circle, 5 to 255; below 5: 48 (48)\n"
    "  --exclude-frozen  leave out entities on frozen layers\n";

// A name and its metres per unit share one index in UnitNames and UnitFactors, and main looks
// through exactly 11 entries. A new unit goes into both arrays at the same place, and that count
// changes with it.
const char* const UnitNames[] = {"metres",     "decimetres",  "centimetres", "millimetres",
                                 "decametres", "hectometres", "kilometres",  "inches",
                                 "feet",       "yards",       "miles"};
const double UnitFactors[] = {1, 0.1, 0.01, 0.001, 10, 100, 1000, 0.0254, 0.3048, 0.9144, 1609.344};

// The search resumes behind the inserted text, so a To that contains From is not replaced again.
// From must not be empty: an empty text is found everywhere and the loop would not end.
void Replace(std::string& Text, const std::string& From, const std::string& To) {
  for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
    Text.replace(At, From.size(), To);
}

// The library's questions are worded for its dialog, which has an OK button; here the answer
// is given on the command line.
std::string ForTheCommandLine(const char* Text) {
  std::string T = Text;
  // The patterns below contain bare line feeds, so this must run first or those that span two
  // lines would not match.
  Replace(T, "\r\n", "\n");
  Replace(T, "please select one of the\nunits supported by Telvo and click OK button",
          "give one of the units\nsupported by Telvo with --unit");
  Replace(T, "please select one of the units\nsupported by Telvo and click OK button",
          "give one of the units\nsupported by Telvo with --unit");
  Replace(T, "If you want a change then select\nthe new units and click OK button",
          "To change it, convert again\nwith --unit");
  Replace(T, "If you want a change then select the new units and click OK button",
          "To change it, convert again with --unit");
  // The shortest pattern comes last: run earlier, it would cut the end off the longer phrases and
  // they would no longer be found.
  Replace(T, "and click OK button", "and give it with --unit");
  return T;
}

// Nobody answers here: a drawing without a usable unit ends the run (give --unit), and a model
// of an unusual size is reported and kept as it is.
int32_t AskForUnits(void*, const char* Text, int32_t Case, int32_t) {
  std::fprintf(stderr, "%s\n", ForTheCommandLine(Text).c_str());
  // Only case 4 gives up; every other case is printed and answered with keep.
  if (Case == 4) {
    std::fprintf(stderr, "plangate-convert: give the drawing's unit with --unit\n");
    return plangateUnitsUnanswerable;
  }
  return plangateUnitsKeep;
}

int32_t WarnGeometryDimensions(void*, const char* Text, int32_t) {
  std::fprintf(stderr, "%s\n", ForTheCommandLine(Text).c_str());
  return 1;
}

void Status(void*, int32_t, const char*) {}

int32_t Question(void*, const char* Text, int32_t, uint32_t Buttons) {
  std::fprintf(stderr, "%s\n", ForTheCommandLine(Text).c_str());
  // Nobody answers here: questions are declined, so no editor is started.
  if (Buttons & plangateButtonNo) return plangateAnswerNo;
  // A box without a No button is acknowledged with OK; Cancel remains for one that offers neither.
  if (Buttons & plangateButtonOk) return plangateAnswerOk;
  return plangateAnswerCancel;
}

void StartProgram(void*, const char* const*, int32_t) {}

// Accepts Text only if the number reaches its end: 0.01 passes, 3x stops at the x. Value is
// overwritten even on failure, so the caller must give up on false.
bool ParseNumber(const char* Text, double& Value) {
  char* End = nullptr;
  Value = std::strtod(Text, &End);
  return End != Text && *End == '\0';
}

// Asks the kernel for the running binary, so the folder is right even when the program was started
// through the search path or a symbolic link. An empty result means the link could not be read.
std::string ProgramFolder() {
  std::error_code Ec;
  const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Ec);
  return Ec ? std::string() : Self.parent_path().string();
}

}  // namespace

// Exit status 2 is a wrong command line, settled before the library is loaded; 1 is a library that
// cannot be used or a run without a file.
int main(int Argc, char** Argv) {
  // Origin and Circle are doubles so that all five numeric options share one parsing path; they
  // are checked for whole numbers after the loop and cast only in the call.
  double Scale = 1, Margin = 0.01, Warp = 0.01, Origin = 0, Circle = 48;
  bool Glue = false, Upper = false, RemoveUnused = false, Enforce = false, Flat = false,
       ExcludeFrozen = false;
  const char* Files[2] = {nullptr, nullptr};
  int FileCount = 0;
  for (int I = 1; I < Argc; ++I) {
    const std::string A = Argv[I];
    double* Number = A == "--scale" ? &Scale : A == "--margin" ? &Margin : A == "--warp" ? &Warp
                   : A == "--origin" ? &Origin : A == "--circle" ? &Circle : nullptr;
    if (Number) {
      if (I + 1 >= Argc || !ParseNumber(Argv[++I], *Number)) {
        std::fprintf(stderr, "plangate-convert: %s needs a number\n%s", A.c_str(), Usage);
        return 2;
      }
    } else if (A == "--unit") {
      const std::string U = I + 1 < Argc ? Argv[++I] : "";
      int Found = -1;
      for (int K = 0; K < 11; ++K)
        if (U == UnitNames[K]) Found = K;
      if (Found < 0) {
        std::fprintf(stderr, "plangate-convert: unknown unit \"%s\"\n%s", U.c_str(), Usage);
        return 2;
      }
      // This is the variable --scale sets too, so the later of the two options decides the factor,
      // while Enforce stays on once --unit was given.
      Scale = UnitFactors[Found];
      Enforce = true;
    } else if (A == "--flat-polylines") {
      Flat = true;
    } else if (A == "--exclude-frozen") {
      ExcludeFrozen = true;
    } else if (A == "--glue") {
      Glue = true;
    } else if (A == "--upper-case") {
      Upper = true;
    } else if (A == "--remove-unused") {
      RemoveUnused = true;
    } else if (A == "-h" || A == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    } else if (!A.empty() && A[0] == '-' && A != "-") {
      std::fprintf(stderr, "plangate-convert: unknown option %s\n%s", A.c_str(), Usage);
      return 2;
    } else if (FileCount < 2) {
      Files[FileCount++] = Argv[I];
    } else {
      std::fputs(Usage, stderr);
      return 2;
    }
  }
  // The origin is one of five placements; the circle's count is a whole number, which the library
  // itself brings into its range (below 5: 48, from 256: 255).
  if (!(Origin >= 0 && Origin <= 4 && Origin == std::trunc(Origin))) {
    // The test is a negated range, so not-a-number, which fails every comparison, ends here as
    // well; 5 and -1 fail the range and 2.7 the truncation.
    std::fprintf(stderr, "plangate-convert: --origin needs 0, 1, 2, 3 or 4\n%s", Usage);
    return 2;
  }
  if (Circle != std::trunc(Circle)) {
    std::fprintf(stderr, "plangate-convert: --circle needs a whole number\n%s", Usage);
    return 2;
  }
  // Converting a double beyond the range of int32_t is undefined, so the value is bounded before
  // the cast below. The bounds lie outside the library's own range and do not change its result:
  // 5000 becomes 1000 and then 255, and -3 still means 48.
  Circle = std::clamp(Circle, -1000.0, 1000.0);
  if (FileCount != 2) {
    std::fputs(Usage, stderr);
    return 2;
  }

  // The library beside this program, by its absolute path: never one found on a search path.
  const std::string Library = ProgramFolder() + "/libplangate.so";
  // RTLD_NOW resolves the library's functions at once, so a missing one is reported here and not
  // in the middle of a conversion.
  void* Handle = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    std::fprintf(stderr, "Unable to load Plangate library: %s\n", dlerror());
    return 1;
  }
  auto Invoke =
      reinterpret_cast<TPlangateInvokeDxfReader>(dlsym(Handle, "PlangateInvokeDxfReader"));
  if (!Invoke) {
    std::fprintf(stderr, "Unable to link InvokeDxfReader in Plangate library\n");
    dlclose(Handle);
    return 1;
  }
  const std::filesystem::path Out = std::filesystem::absolute(Files[1]);
  TPlangateCallbacks Callbacks{};
  Callbacks.StatusString = Status;
  Callbacks.Question = Question;
  Callbacks.StartProgram = StartProgram;
  Callbacks.AskForUnits = AskForUnits;
  Callbacks.WarnGeometryDimensions = WarnGeometryDimensions;
  uint8_t Canceled = 0;
  const TDxfBOX3D Box{};
  // The arguments go by position and Warp stands before Margin; both are doubles, so the compiler
  // would not notice a swap.
  Invoke(std::filesystem::absolute(Files[0]).c_str(), Out.c_str(), Scale, Warp, Margin, Enforce,
         Flat, static_cast<int32_t>(Circle), Glue, ExcludeFrozen, 0, Upper, RemoveUnused,
         static_cast<TdxfCenterOrigo>(Origin), csXYZ, 0, 0, 0, 0, Box, 0, &Canceled, &Callbacks);
  dlclose(Handle);
  // The library sets the flag whenever it wrote nothing.
  if (Canceled || !std::filesystem::exists(Out)) {
    std::fprintf(stderr, "plangate-convert: no file written\n");
    return 1;
  }
  return 0;
}
