/*
 * Converts a scene folder of the BRAS benchmark into the files of a room. ConvertBrasRoom leads:
 * the readers parse the YAML scene, the OBJ model and the material CSV files into plain structs,
 * and the writers then turn these into geometry, materials, sources, receivers, jobs, measured
 * data and set-up. Failures travel up as false with a text in Error. The order of the scene's
 * materials ties the geometry to the material records. The global base name and parts of the
 * program set-up are changed for a while and put back by scope objects, so two conversions must
 * not run side by side in one process.
 */
#include "bench/bras/BrasRoom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "calc/Readpck.h"
#include "core/Stream.h"
#include "geometry/LoopSurfaces.h"
#include "jobs/JobList.h"
#include "materials/MaterialLibrary.h"
#include "materials/RoomMaterialFile.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo::bras {

namespace fs = std::filesystem;

namespace {

// The carriage return counts as blank, so files with Windows line ends read the same. Text that is
// all blank gives an empty string.
std::string Trim(std::string_view S) {
  const auto First = S.find_first_not_of(" \t\r\n");
  if (First == std::string_view::npos) return {};
  const auto Last = S.find_last_not_of(" \t\r\n");
  return std::string(S.substr(First, Last - First + 1));
}

bool ReadWholeFile(const std::string& Name, std::string& Text, std::string& Error) {
  std::ifstream In(Name, std::ios::binary);
  if (!In) {
    Error = "Cannot open " + Name;
    return false;
  }
  std::ostringstream S;
  S << In.rdbuf();
  Text = S.str();
  return true;
}

// The whole text must be one finite number: "1.5x" fails because parsing stops before End, and
// "inf" or "nan", which from_chars accepts, fail at isfinite. Blanks are trimmed first since
// from_chars does not skip them. It also ignores the locale, so the decimal sign is always a
// point. Value may have changed even when the result is false.
bool ToNumber(const std::string& Text, double& Value) {
  const std::string T = Trim(Text);
  const char* End = T.data() + T.size();
  const auto [Ptr, Ec] = std::from_chars(T.data(), End, Value);
  return Ec == std::errc() && Ptr == End && std::isfinite(Value);
}

// ---- the scene -------------------------------------------------------------------------------

// ", line N" of a node, for messages; empty for a node the file does not hold.
std::string LineOf(const YAML::Node& Node) {
  const YAML::Mark M = Node.Mark();
  return M.is_null() ? std::string() : fmt::format(", line {}", M.line + 1);
}

// A key the file lacks gives a node that must not be asked for its kind.
bool IsMap(const YAML::Node& Node) { return Node && Node.IsMap(); }
bool IsSequence(const YAML::Node& Node) { return Node && Node.IsSequence(); }

// A number passes as text too, as a YAML scalar keeps its characters. An empty scalar counts as
// missing.
bool TextOf(const YAML::Node& Node, std::string& Text) {
  if (!Node || !Node.IsScalar()) return false;
  Text = Node.Scalar();
  return !Text.empty();
}

// Goes through ToNumber rather than the YAML conversion, so a bad value gives false instead of an
// exception, and YAML's .inf and .nan are refused.
bool NumberOf(const YAML::Node& Node, double& Value) {
  std::string Text;
  return TextOf(Node, Text) && ToNumber(Text, Value);
}

// Stops at the first bad entry; Points then keeps those read before it. An empty list passes here
// and is refused later by ConvertBrasRoom.
bool PointsOf(const YAML::Node& Node, const char* What, std::vector<TBrasPoint>& Points,
              std::string& Error) {
  if (!IsSequence(Node)) {
    Error = fmt::format("no list of {}", What);
    return false;
  }
  for (const YAML::Node& E : Node) {
    TBrasPoint P;
    // Asking a scalar for a key throws in yaml-cpp, so the entry's kind is tested before it is
    // indexed, here and again at the start of the condition below.
    const YAML::Node Pos = IsMap(E) ? E["position"] : YAML::Node();
    if (!IsMap(E) || !TextOf(E["name"], P.Name) || !IsSequence(Pos) || Pos.size() != 3 ||
        !NumberOf(Pos[0], P.Position.x) || !NumberOf(Pos[1], P.Position.y) ||
        !NumberOf(Pos[2], P.Position.z)) {
      Error = fmt::format("an entry of {} without a name and three coordinates{}", What,
                          LineOf(E));
      return false;
    }
    Points.push_back(std::move(P));
  }
  return true;
}

// The scene from the parsed document; false with Error saying what is missing or wrong.
bool SceneOf(const YAML::Node& Root, TBrasScene& Scene, std::string& Error) {
  if (!IsMap(Root)) {
    Error = "the scene is no map of keys";
    return false;
  }
  // The name may be absent, and ConvertBrasRoom then takes the folder's name; a name that is
  // present but empty or no scalar is an error.
  if (Root["name"] && !TextOf(Root["name"], Scene.Name)) {
    Error = "the name is no text" + LineOf(Root["name"]);
    return false;
  }
  const YAML::Node Geometry = Root["geometry"];
  if (!IsMap(Geometry) || !TextOf(Geometry["file"], Scene.GeometryFile)) {
    Error = "no geometry file";
    return false;
  }
  const YAML::Node Materials = Root["materials"];
  if (!IsMap(Materials) || Materials.size() == 0) {
    Error = "no materials";
    return false;
  }
  for (const auto& Entry : Materials) {
    std::string Name, File;
    if (!TextOf(Entry.first, Name) || !IsMap(Entry.second) ||
        !TextOf(Entry.second["file"], File)) {
      Error = "a material that names no file" + LineOf(Entry.first);
      return false;
    }
    // The place in this list matters later: it sets the layer order, the surface numbers, the
    // library numbers and the index in the material records.
    Scene.MaterialFiles.emplace_back(Name, File);
  }
  // The air as a whole is optional, but once the key is there both values must be present and in
  // range.
  if (const YAML::Node Air = Root["air"]) {
    double T = 0, H = 0;
    if (!IsMap(Air) || !NumberOf(Air["temperature_c"], T) ||
        !NumberOf(Air["humidity_percent"], H) || T < -50 || T > 100 || H < 0 || H > 100) {
      Error = "the air needs temperature_c (-50..100) and humidity_percent (0..100)" +
              LineOf(Air);
      return false;
    }
    Scene.Temperature = static_cast<float>(T);
    Scene.RelativeHumidity = static_cast<float>(H);
  }
  // Unlike the air, an unusable length is no error: the field keeps its value, and ConvertBrasRoom
  // replaces the default set-up's length only with one above 0.
  if (const YAML::Node Simulation = Root["simulation"]) {
    double Length = 0;
    if (IsMap(Simulation) && NumberOf(Simulation["ir_length_s"], Length) && Length > 0 &&
        Length <= 100)
      Scene.ImpulseResponseLength = static_cast<float>(Length);
  }
  // The listeners are read only when the sources were good, so Error keeps the first message.
  return PointsOf(Root["sources"], "sources", Scene.Sources, Error) &&
         PointsOf(Root["listeners"], "listeners", Scene.Listeners, Error);
}

// ---- what is written -------------------------------------------------------------------------

// "mat_CR2_ceiling" -> "Ceiling".
std::string ShortMaterialName(const std::string& Name) {
  // A name without an underscore is kept whole, because npos + 1 wraps round to 0. A name ending
  // in one gives an empty string, hence the test before S[0].
  std::string S = Name.substr(Name.find_last_of('_') + 1);
  if (!S.empty() && S[0] >= 'a' && S[0] <= 'z') S[0] = static_cast<char>(S[0] - 'a' + 'A');
  return S;
}

// GeometryText takes the colours in turn, so a seventh layer is Gray again.
constexpr const char* LayerColours[] = {"Gray", "Teal", "Olive", "Maroon", "SkyBlue", "Cream"};
// The library numbers of the room's materials: after the three fixed ones and clear of the
// shipped library's numbers.
constexpr int32_t FirstMaterialNo = 9001;

// The attribution of an adapted room, in plain ASCII so that any reader of the statement file
// shows it as it is.
std::string Attribution(const TBrasScene& Scene) {
  return "Adapted for Telvo from the BRAS benchmark, " + Scene.Name +
         ":\nLukas Aspoeck, Fabian Brinkmann, David Ackermann, Stefan Weinzierl, Michael "
         "Vorlaender:\nBRAS - Benchmark for Room Acoustical Simulation, TU Berlin and RWTH Aachen, "
         "2020,\nversion 3, DOI 10.14279/depositonce-6726.3. Licence: CC BY-SA 4.0 "
         "(https://creativecommons.org/licenses/by-sa/4.0/);\nthis adaptation carries the same "
         "licence.\n";
}

// One test after close is enough: a failed open, a failed write and a failed last flush all leave
// the stream in a bad state. Binary mode keeps the line ends just as the callers wrote them.
bool WriteText(const std::string& Name, const std::string& Text, std::string& Error) {
  std::ofstream Out(Name, std::ios::binary);
  Out << Text;
  Out.close();
  if (!Out) {
    Error = "Cannot write " + Name;
    return false;
  }
  return true;
}

// The area of the faces and the volume they enclose (the divergence theorem; only a closed
// model encloses one).
void AreaAndVolume(const TObjModel& Model, double& Area, double& Volume) {
  Area = Volume = 0;
  for (const TObjModel::TFace& F : Model.Faces) {
    const TPt3D& O = Model.Vertices[static_cast<std::size_t>(F.Corners[0] - 1)];
    // The cross products of successive corners, summed round the face, give a vector along its
    // normal with twice its area, for flat faces with any number of corners. A unit square in the
    // plane z = 0 gives 0 + 1 + 1 + 0 = 2, so the area is 1.
    TPt3D Twice;
    for (std::size_t k = 0; k < F.Corners.size(); ++k) {
      const TPt3D& A = Model.Vertices[static_cast<std::size_t>(F.Corners[k] - 1)];
      const TPt3D& B =
          Model.Vertices[static_cast<std::size_t>(F.Corners[(k + 1) % F.Corners.size()] - 1)];
      Twice.x += A.y * B.z - A.z * B.y;
      Twice.y += A.z * B.x - A.x * B.z;
      Twice.z += A.x * B.y - A.y * B.x;
    }
    Area += std::sqrt(Twice.x * Twice.x + Twice.y * Twice.y + Twice.z * Twice.z) / 2;
    // The signed volume of the pyramid from the origin to this face. A face of 4 x 4 m at z = 3
    // has Twice.z = 32 and adds 3 * 32 / 6 = 16 m3, a third of base times height.
    Volume += (O.x * Twice.x + O.y * Twice.y + O.z * Twice.z) / 6;
  }
  // The sign depends only on whether the faces are wound inwards or outwards. They must all be
  // wound the same way, or their parts cancel instead of adding up.
  Volume = std::fabs(Volume);
}

// What was changed on the way, for the room's README.
std::string ConversionNotes(const TBrasScene& Scene, const TObjModel& Model,
                            const TBrasConversion& Conversion) {
  double Area = 0, Volume = 0;
  AreaAndVolume(Model, Area, Volume);
  std::string T = fmt::format(
      "Volume: {:.2f} m3 (enclosed by the faces)\nTotal surface area: {:.2f} m2\n"
      "Converted from the model {}: {} corners, {} surfaces (one per face, one layer per "
      "material)",
      Volume, Area, Scene.GeometryFile, Model.Vertices.size(), Conversion.Faces);
  if (Conversion.DroppedFaces > 0)
    T += fmt::format("; {} degenerate face{} without area left out", Conversion.DroppedFaces,
                     Conversion.DroppedFaces == 1 ? "" : "s");
  T += ".\nMaterials: the fitted third-octave data, each octave the mean of its three third "
       "octaves;\nscattering the mean of the 500 Hz and 1 kHz octaves.\n";
  return T;
}

// Surfaces are numbered through all layers, by material first and by the model's face order within
// it. ConvertBrasRoom runs the same double loop for the material records, so a change of order or
// of the skipping rule must be made in both places.
std::string GeometryText(const TBrasScene& Scene, const TObjModel& Model,
                         const std::vector<std::string>& MaterialOrder,
                         const TBrasConversion& Conversion) {
  std::string T;
  T += Scene.Name + "\n";
  T += Attribution(Scene);
  T += ConversionNotes(Scene, Model, Conversion);
  T += "#-------------------------------------------------------------------------------------\n";
  for (std::size_t i = 0; i < Model.Vertices.size(); ++i) {
    const TPt3D& P = Model.Vertices[i];
    // Points are numbered from 1 as in the OBJ file, so the corner numbers of the faces can be
    // written unchanged. Corners that no remaining face uses are written as well, which keeps that
    // numbering intact.
    T += fmt::format("Pt {} {} {} {}\n", i + 1, P.x, P.y, P.z);
  }
  int32_t Surface = 0;
  for (std::size_t m = 0; m < MaterialOrder.size(); ++m) {
    const std::string Short = ShortMaterialName(MaterialOrder[m]);
    T += fmt::format("\nLayer \"{}\" {}\n", Short, LayerColours[m % std::size(LayerColours)]);
    for (const TObjModel::TFace& F : Model.Faces) {
      if (F.Material != MaterialOrder[m]) continue;
      ++Surface;
      T += fmt::format("Surf {} {} {}\n", Surface, Short, Surface);
      for (std::size_t k = 0; k < F.Corners.size(); ++k)
        T += fmt::format("{}{}", k ? " " : "", F.Corners[k]);
      T += "\n";
    }
  }
  T += "###\n";
  return T;
}

// Puts RoomBaseName back when the conversion ends.
class TBaseNameScope {
 public:
  // The exchange saves the old name and sets the new one in one step. As the destructor puts it
  // back, the early error returns of ConvertBrasRoom need no clean-up of their own.
  explicit TBaseNameScope(std::string Base) : FSaved(std::exchange(RoomBaseName, std::move(Base))) {}
  ~TBaseNameScope() { RoomBaseName = FSaved; }
  TBaseNameScope(const TBaseNameScope&) = delete;
  TBaseNameScope& operator=(const TBaseNameScope&) = delete;

 private:
  std::string FSaved;
};

// A new room takes the HRTF set, the headphone filter and the auralisation settings of the
// program set-up. A room written here takes the factory ones, as a new user's program has them,
// whatever the set-up of this process holds; the set-up is put back afterwards.
class TFactoryAuralisationScope {
 public:
  TFactoryAuralisationScope()
      : FStrings(SetupStrings), FAuralisation(SetupParameters.AuralisationSetup) {
    // The factory values go into local structs first, so that only the two file names and the
    // auralisation part reach the global set-up and its other settings stay as they are.
    TSetupStrings Strings;
    TSetupParameters Parameters;
    GetFactorySetup({}, Strings, Parameters);
    SetupStrings.HRTFFile = Strings.HRTFFile;
    SetupStrings.HeadPhoneFileName = Strings.HeadPhoneFileName;
    SetupParameters.AuralisationSetup = Parameters.AuralisationSetup;
  }
  ~TFactoryAuralisationScope() {
    // The strings come back as a whole, so a change made to another string during the scope is
    // undone too. Of the parameters only the auralisation part is restored.
    SetupStrings = FStrings;
    SetupParameters.AuralisationSetup = FAuralisation;
  }
  TFactoryAuralisationScope(const TFactoryAuralisationScope&) = delete;
  TFactoryAuralisationScope& operator=(const TFactoryAuralisationScope&) = delete;

 private:
  TSetupStrings FStrings;
  TAuralisationSetup FAuralisation;
};

// Job k: source k alone, its single-point response at listener k (counted round), the
// receivers looking towards the source, and the multi-point responses at every listener.
TJobArray SceneJobs(const TBrasScene& Scene) {
  TJobArray Jobs;
  // Must not be 0, as the remainder below divides by it; ConvertBrasRoom refuses a scene without
  // listeners before it gets here. With 5 listeners, source index 6 takes listener index 1, which
  // is receiver 2 in job 7.
  const std::size_t Listeners = Scene.Listeners.size();
  for (std::size_t k = 0; k < Scene.Sources.size() && k < static_cast<std::size_t>(MaxJobs);
       ++k) {
    TJobRec& J = Jobs[static_cast<int32_t>(k + 1)];
    const std::size_t Point = k % Listeners;
    J.JobDescr = fmt::format("{} at {}; all {} microphones", Scene.Sources[k].Name,
                             Scene.Listeners[Point].Name, Listeners);
    J.PointReceiver = static_cast<int32_t>(Point + 1);
    J.ReceiverTowards = static_cast<int32_t>(k + 1);
    J.MultiOn = true;
  }
  return Jobs;
}

// ---- the measured parameters ---------------------------------------------------------------

// The parameters of measured.json that the program derives as well, with the program's captions;
// Scale turns the file's unit into the program's (the centre time in ms).
struct TMeasuredColumn {
  const char* Key;
  const char* Caption;
  double Scale;
  int Decimals;
};
// The scale is applied before rounding: a centre time of 0.0853 s is written as 85.3.
constexpr TMeasuredColumn MeasuredColumns[] = {
    {"edt", "EDT", 1, 3},  {"t20", "T(20)", 1, 3},  {"t30", "T(30)", 1, 3},
    {"c50", "C(50)", 1, 2}, {"c80", "C(80)", 1, 2},  {"d50", "D(50)", 1, 3},
    {"ts", "Ts", 1000, 1},
};

// The level of a band of a response in pascal, 10 log10 of the sum of its squared samples, as a
// sound pressure level: the steady level that the response gives for a drive of unit power,
// 10 log10(sum p^2 dt / p0^2). The drive's own level was not measured, so only the levels'
// differences between the receivers (those of the strength G) are the room's.
double SteadyLevel(double LevelOfSum, double SampleRate) {
  constexpr double ReferencePressure = 2e-5;
  // Since dt is 1 / SampleRate, dividing the sum by rate times p0^2 becomes a subtraction in dB.
  // At 44100 Hz the product is 1.764e-5, or about -47.5 dB, so the level rises by 47.5 dB. The
  // rate must be above 0.
  return LevelOfSum - 10 * std::log10(SampleRate * ReferencePressure * ReferencePressure);
}

// Writes eight values whatever the file holds, so the columns stay in place: a missing key, a list
// that is too short and a null all give "-". A scalar that is no number makes as<double> throw,
// which WriteMeasuredData catches. Offset is added after scaling and is in the written unit.
std::string BandLine(const std::string& Caption, const YAML::Node& Values, double Scale,
                     int Decimals, double Offset = 0) {
  std::string Line = Caption + "\t";
  for (std::size_t b = 0; b < 8; ++b) {
    const YAML::Node V = Values && Values.IsSequence() && b < Values.size() ? Values[b] : YAML::Node();
    Line += V && V.IsScalar() ? fmt::format("{:.{}f}", V.as<double>() * Scale + Offset, Decimals)
                              : std::string("-");
    Line += "\t";
  }
  return Line + "\r\n";
}

// Writes one measured-data file per job (job k is loudspeaker k) from the scene's measured.json,
// with a block for every microphone that the file has a pair for. A folder without the file
// gets none; True unless the file is there and unreadable.
bool WriteMeasuredData(const fs::path& SceneFolder, const TBrasScene& Scene,
                       std::string& Error) {
  const fs::path File = SceneFolder / "measured.json";
  if (!fs::exists(File)) return true;
  std::string Text;
  if (!ReadWholeFile(File.string(), Text, Error)) return false;
  try {
    const YAML::Node Root = YAML::Load(Text);  // JSON is YAML
    const YAML::Node Pairs = Root["pairs"];
    // Without a sample rate the levels cannot be converted; the 0 makes the loop below leave out
    // the SPL line.
    const double SampleRate = Root["sample_rate"] ? Root["sample_rate"].as<double>() : 0;
    for (std::size_t k = 0; k < Scene.Sources.size() && k < static_cast<std::size_t>(MaxJobs);
         ++k) {
      std::string Out =
          "; Measured parameters of job " + std::to_string(k + 1) + " (loudspeaker " +
          Scene.Sources[k].Name + ") in " + Scene.Name +
          ", from the BRAS benchmark's\r\n"
          "; impulse responses (Aspoeck et al., 2020, DOI 10.14279/depositonce-6726.3, CC BY-SA "
          "4.0;\r\n"
          "; this adaptation carries the same licence), octave bands 63 Hz to 8 kHz, \"-\" where "
          "none was derived.\r\n"
          "; SPL is the level of each response, 10 log10(sum p^2 dt / p0^2): the steady level "
          "for a drive\r\n"
          "; of unit power. The drive's level is not known, so only the differences between the "
          "receivers\r\n"
          "; are the room's.\r\n";
      bool Any = false;
      for (std::size_t r = 0; r < Scene.Listeners.size(); ++r) {
        // The key is the two names with one blank between them, such as "LS1 MP1", so the names in
        // the scene must match those in measured.json exactly. A pair that is absent is skipped,
        // while the receiver keeps its number from the listener list.
        const YAML::Node Pair =
            Pairs ? Pairs[Scene.Sources[k].Name + " " + Scene.Listeners[r].Name] : YAML::Node();
        if (!Pair || !Pair.IsMap()) continue;
        Any = true;
        Out += "Receiver\t" + std::to_string(r + 1) + "\r\n";
        for (const TMeasuredColumn& C : MeasuredColumns)
          Out += BandLine(C.Caption, Pair[C.Key], C.Scale, C.Decimals);
        // The file's levels are already in dB, so SteadyLevel is asked for 0 dB, which yields just
        // the constant that BandLine adds to every band.
        if (SampleRate > 0)
          Out += BandLine("SPL", Pair["level_db"], 1, 2, SteadyLevel(0, SampleRate));
        Out += "\r\n";
      }
      // A loudspeaker without a single measured pair gets no file, rather than one with only the
      // heading.
      if (Any && !WriteText(RoomFileNameOfKind(TFiles::MeasuredEx, static_cast<int32_t>(k + 1)),
                            Out, Error))
        return false;
    }
  } catch (const YAML::Exception& E) {
    // Both a syntax error and a value of the wrong kind arrive here. Files already written for
    // earlier jobs stay in the folder.
    Error = File.string() + ": " + E.what();
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultDataFolder() { return TELVO_BRAS_DATA; }

// Messages of SceneOf and of the YAML parser get the file name in one place at the end;
// ReadWholeFile names the file itself, so its message goes out as it is. After a failure Scene may
// be partly filled.
bool ReadBrasScene(const std::string& SceneFile, TBrasScene& Scene, std::string& Error) {
  std::string Text;
  if (!ReadWholeFile(SceneFile, Text, Error)) return false;
  Scene = {};
  try {
    if (SceneOf(YAML::Load(Text), Scene, Error)) return true;
  } catch (const YAML::Exception& E) {
    // "yaml-cpp: error at line L, column C: what"
    Error = E.what();
  }
  Error = SceneFile + ": " + Error;
  return false;
}

// Fills the absorption and the scattering; the name is left to the caller. Material may hold some
// bands already when a later one fails.
bool ReadBrasMaterial(const std::string& CsvFile, TBrasMaterial& Material, std::string& Error) {
  std::string Text;
  if (!ReadWholeFile(CsvFile, Text, Error)) return false;
  std::vector<std::vector<double>> Rows;
  std::istringstream In(Text);
  std::string Line;
  // Blank lines do not count towards the three rows, and what follows the third is not looked at.
  while (std::getline(In, Line) && Rows.size() < 3) {
    if (Trim(Line).empty()) continue;
    std::vector<double> Row;
    std::istringstream Cells(Line);
    std::string Cell;
    while (std::getline(Cells, Cell, ',')) {
      double V = 0;
      if (!ToNumber(Cell, V)) {
        Error = fmt::format("{}: \"{}\" is no number", CsvFile, Trim(Cell));
        return false;
      }
      Row.push_back(V);
    }
    Rows.push_back(std::move(Row));
  }
  if (Rows.size() != 3 || Rows[1].size() != Rows[0].size() || Rows[2].size() != Rows[0].size()) {
    Error = CsvFile + ": three lines of equal length expected (centres, absorption, scattering)";
    return false;
  }
  // The three third octaves of each octave band 63 .. 8000 Hz, by their nominal centres.
  static constexpr double Thirds[8][3] = {{50, 63, 80},         {100, 125, 160},
                                          {200, 250, 315},      {400, 500, 630},
                                          {800, 1000, 1250},    {1600, 2000, 2500},
                                          {3150, 4000, 5000},   {6300, 8000, 10000}};
  // Indexed like the absorption, from 1 for 63 Hz to 8 for 8 kHz.
  TSFreqArr Scatter{};
  for (int b = 1; b <= 8; ++b) {
    double Alpha = 0, S = 0;
    for (double Centre : Thirds[b - 1]) {
      // Comparing for equality is sound here: the centres looked for are whole numbers, which a
      // double holds exactly. The columns may therefore stand in any order, and further bands do
      // no harm.
      std::size_t i = 0;
      while (i < Rows[0].size() && Rows[0][i] != Centre) ++i;
      if (i == Rows[0].size()) {
        Error = fmt::format("{}: no third octave at {} Hz", CsvFile, Centre);
        return false;
      }
      // Only the columns that enter an octave are checked; a value outside the range in another
      // column passes.
      if (Rows[1][i] < 0 || Rows[1][i] > 1 || Rows[2][i] < 0 || Rows[2][i] > 1) {
        Error = fmt::format("{}: a coefficient at {} Hz outside 0..1", CsvFile, Centre);
        return false;
      }
      // Three coefficients of 0.10, 0.12 and 0.17 give an octave value of 0.13.
      Alpha += Rows[1][i] / 3;
      S += Rows[2][i] / 3;
    }
    Material.Absorption[b] = static_cast<float>(Alpha);
    Scatter[b] = static_cast<float>(S);
  }
  // Bands 4 and 5 are 500 Hz and 1 kHz; a surface record takes one scattering value for all
  // frequencies.
  Material.Scattering = (Scatter[4] + Scatter[5]) / 2;
  return true;
}

// Takes in vertices, material changes and faces and passes over other keywords, such as normals
// and texture coordinates. A face may only name vertices that stand above it in the file. Reading
// stops at the first fault, with its line number in Error.
bool ReadObjModel(const std::string& ObjFile, TObjModel& Model, std::string& Error) {
  std::ifstream In(ObjFile, std::ios::binary);
  if (!In) {
    Error = "Cannot open " + ObjFile;
    return false;
  }
  Model = {};
  // Kept from line to line, since usemtl holds for the faces after it until the next one. A face
  // before the first usemtl is refused below.
  std::string Material;
  std::string Line;
  for (int Number = 1; std::getline(In, Line); ++Number) {
    std::istringstream Words(Line);
    std::string Key;
    if (!(Words >> Key) || Key[0] == '#') continue;
    const auto Fail = [&](const std::string& What) {
      Error = fmt::format("{}, line {}: {}", ObjFile, Number, What);
      return false;
    };
    if (Key == "v") {
      std::string X, Y, Z;
      TPt3D P;
      if (!(Words >> X >> Y >> Z) || !ToNumber(X, P.x) || !ToNumber(Y, P.y) || !ToNumber(Z, P.z))
        return Fail("a vertex needs three numbers");
      Model.Vertices.push_back(P);
    } else if (Key == "usemtl") {
      if (!(Words >> Material)) return Fail("usemtl without a name");
    } else if (Key == "f") {
      TObjModel::TFace Face;
      Face.Material = Material;
      for (std::string Ref; Words >> Ref;) {
        double V = 0;
        // Only the part before the first slash counts: "12/5/7" gives vertex 12. Going through a
        // double lets "1.5" be recognised and refused.
        if (!ToNumber(Ref.substr(0, Ref.find('/')), V) || V != std::trunc(V))
          return Fail("a face corner is no vertex number");
        const double Count = static_cast<double>(Model.Vertices.size());
        const double Index = V < 0 ? Count + 1 + V : V;  // negative: counted back from the last
        // With 8 vertices so far, -1 means 8 and -8 means 1, while 0 and -9 are refused. The test
        // comes before the conversion to int32_t, so a huge number cannot overflow it.
        if (Index < 1 || Index > Count) return Fail("a face names a vertex that is not defined");
        Face.Corners.push_back(static_cast<int32_t>(Index));
      }
      if (Face.Corners.size() < 3) return Fail("a face has fewer than three corners");
      if (Face.Material.empty()) return Fail("a face without a material");
      Model.Faces.push_back(std::move(Face));
    }
  }
  if (Model.Faces.empty()) {
    Error = ObjFile + ": no faces";
    return false;
  }
  return true;
}

// A face is degenerate when two neighbouring corners coincide in all three coordinates, or when it
// is too thin for its length. Twice the area over the longest edge is a triangle's height: with a
// longest edge of 2 m and a height of 0.001 m it is 0.002 / 2 = 0.001, which is compared with the
// tolerance. The last corner is paired with the first through the remainder in Corner.
bool IsDegenerateFace(const TObjModel& Model, const TObjModel::TFace& Face) {
  const double Tolerance = CornerCoincideTolerance;
  const std::size_t n = Face.Corners.size();
  const auto Corner = [&](std::size_t k) -> const TPt3D& {
    return Model.Vertices[static_cast<std::size_t>(Face.Corners[k % n] - 1)];
  };
  double Longest = 0;
  TPt3D Area2;  // twice the vector area (sum of the edge cross products)
  for (std::size_t k = 0; k < n; ++k) {
    const TPt3D& A = Corner(k);
    const TPt3D& B = Corner(k + 1);
    const double dx = B.x - A.x, dy = B.y - A.y, dz = B.z - A.z;
    if (std::fabs(dx) < Tolerance && std::fabs(dy) < Tolerance && std::fabs(dz) < Tolerance)
      return true;
    Longest = std::max(Longest, std::sqrt(dx * dx + dy * dy + dz * dz));
    Area2.x += A.y * B.z - A.z * B.y;
    Area2.y += A.z * B.x - A.x * B.z;
    Area2.z += A.x * B.y - A.y * B.x;
  }
  const double TwiceArea = std::sqrt(Area2.x * Area2.x + Area2.y * Area2.y + Area2.z * Area2.z);
  // Written as a negated comparison so that a result that is not a number also counts as
  // degenerate.
  return !(TwiceArea / Longest >= Tolerance);
}

int32_t DropDegenerateFaces(TObjModel& Model) {
  // Only faces are removed. The vertices stay, so the corner numbers of the remaining faces still
  // hold, and these keep their order.
  const auto Dropped = std::erase_if(
      Model.Faces, [&Model](const TObjModel::TFace& F) { return IsDegenerateFace(Model, F); });
  return static_cast<int32_t>(Dropped);
}

// Scene, model and materials are read and checked in full before the output folder is created, so
// an error in them leaves nothing behind. A failure after that leaves the files written so far.
// Conversion is reset at the start and can be partly filled when the result is false.
bool ConvertBrasRoom(const std::string& SceneFolderName, const std::string& OutFolder,
                     const std::string& RoomName, TBrasConversion& Conversion,
                     std::string& Error) {
  Conversion = {};
  const fs::path SceneFolder(SceneFolderName);
  TBrasScene Scene;
  if (!ReadBrasScene((SceneFolder / "scene.yaml").string(), Scene, Error)) return false;
  if (Scene.Name.empty()) Scene.Name = SceneFolder.filename().string();
  TObjModel Model;
  if (!ReadObjModel((SceneFolder / Scene.GeometryFile).string(), Model, Error)) return false;
  // A face without area stops the room's surface check: it goes, and the count is said.
  Conversion.DroppedFaces = DropDegenerateFaces(Model);
  Conversion.Faces = static_cast<int32_t>(Model.Faces.size());
  if (Model.Faces.empty()) {
    Error = "The model " + Scene.GeometryFile + " has no face with an area";
    return false;
  }
  // Materials and Order run in step: index m means the same material in both, and in the loops
  // below.
  std::vector<TBrasMaterial> Materials;
  std::vector<std::string> Order;
  for (const auto& [Name, File] : Scene.MaterialFiles) {
    TBrasMaterial M;
    M.Name = Name;
    if (!ReadBrasMaterial((SceneFolder / File).string(), M, Error)) return false;
    Materials.push_back(M);
    Order.push_back(Name);
  }
  // Without this check such faces would vanish silently, because the loops that write surfaces
  // pick them by the names in Order.
  for (const TObjModel::TFace& F : Model.Faces)
    if (std::find(Order.begin(), Order.end(), F.Material) == Order.end()) {
      Error = "The model uses the material " + F.Material + ", which the scene does not define";
      return false;
    }
  if (Scene.Sources.empty() || Scene.Listeners.empty()) {
    Error = "The scene has no loudspeaker or no microphone";
    return false;
  }

  std::error_code Ec;
  // The error code is not looked at; if the folder could not be made, the first WriteText below
  // fails and names the file.
  fs::create_directories(OutFolder, Ec);
  const std::string Base = (fs::path(OutFolder) / RoomName).string();
  // The list and set-up saves below are given no path, so the global name must be in place before
  // them and until the function returns.
  const TBaseNameScope BaseName(Base);

  // The licence note first, so that no adapted file stands without it.
  std::string Readme;
  // Scenes may share one description in the folder above; a scene's own file goes first. If
  // neither can be read the conversion ends here, before a file is written.
  const fs::path Own = SceneFolder / "README.md";
  if (!ReadWholeFile((fs::exists(Own) ? Own : SceneFolder.parent_path() / "README.md").string(),
                     Readme, Error))
    return false;
  if (!WriteText(Base + ".README.txt",
                 Attribution(Scene) + "\n" + ConversionNotes(Scene, Model, Conversion) +
                     "\nThe data's own description follows.\n\n" + Readme,
                 Error))
    return false;
  if (!WriteText(Base + ".Par", GeometryText(Scene, Model, Order, Conversion), Error))
    return false;

  // The room's library: the three fixed materials, then the room's.
  TMaterialLibStringList Library;
  Library.MatLibPathAndName = RoomFileNameOfKind(TFiles::Li8, 0);
  // Transparent and totally reflective both absorb nothing; it is their material numbers that tell
  // them apart.
  TSFreqArr Zero{}, One{};
  One.Fill(1.0f);
  Library.AddStringMatNumberAndAbsCoeff("Transparent", TransparentMaterialNo, Zero);
  Library.AddStringMatNumberAndAbsCoeff("Totally absorbent", TotallyAbsorbentMaterialNo, One);
  Library.AddStringMatNumberAndAbsCoeff("Totally reflective", TotallyReflectiveMaterialNo, Zero);
  TRoomMaterialFile MatFile;
  const std::string Source = SceneFolder.filename().string();
  for (std::size_t m = 0; m < Materials.size(); ++m) {
    const std::string Text =
        fmt::format("{} [BRAS {}, fitted, CC BY-SA 4.0]", Materials[m].Name, Source);
    // The first material gets 9001 and the fifth 9005. The same number goes into the library and
    // the room's material file, which links the two.
    const int32_t No = FirstMaterialNo + static_cast<int32_t>(m);
    // The room holds what the library file holds, so that the two agree to the last digit.
    const TSFreqArr Absorption = AtLibraryPrecision(Materials[m].Absorption);
    Library.AddStringMatNumberAndAbsCoeff(Text, No, Absorption);
    MatFile.Materials.push_back({No, Absorption, Text});
  }
  MatFile.HasDescription = true;
  MatFile.Description = Scene.Name + ": the fitted BRAS materials (CC BY-SA 4.0)";
  if (!Library.WriteLibaryFile()) {
    Error = "Cannot write the material library " + Library.MatLibPathAndName;
    return false;
  }
  // The surfaces in the order the statement file defines them.
  int32_t Surface = 0;
  // Must visit the faces just as GeometryText does, otherwise a surface number would point to the
  // material of another face.
  for (std::size_t m = 0; m < Order.size(); ++m)
    for (const TObjModel::TFace& F : Model.Faces) {
      if (F.Material != Order[m]) continue;
      TSurfMatIndexRecordEx Rec;
      Rec.SurfNumb = ++Surface;
      // The place in MatFile.Materials counted from 1, not the library number.
      Rec.Index = static_cast<int16_t>(m + 1);
      Rec.DiffCoeff = Materials[m].Scattering;
      MatFile.Records.push_back(Rec);
    }
  try {
    TFileStream F(RoomFileNameOfKind(TFiles::Mat, 0), TFileStream::fmCreate);
    WriteRoomMaterialFile(F, MatFile);
  } catch (const std::exception& E) {
    Error = "Cannot write the material file: " + std::string(E.what());
    return false;
  }

  // Job k uses source k.
  TSourceList Sources;
  for (std::size_t i = 0; i < Scene.Sources.size(); ++i) {
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(static_cast<int32_t>(i + 1));
    S->Description = Scene.Sources[i].Name;
    S->AbsPosition = Scene.Sources[i].Position;
    // Sources beyond MaxJobs still go into the list but are not switched on for a job here, in
    // line with the limit in SceneJobs.
    if (i < static_cast<std::size_t>(MaxJobs)) S->Active[static_cast<int32_t>(i + 1)] = true;
    Sources.AddNumberedItem("", std::move(S));
  }
  TReceiverList Receivers;
  for (std::size_t i = 0; i < Scene.Listeners.size(); ++i) {
    auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(static_cast<int32_t>(i + 1));
    R->Description = Scene.Listeners[i].Name;
    R->AbsPosition = Scene.Listeners[i].Position;
    Receivers.AddNumberedItem("", std::move(R));
  }
  // The receivers are saved only after the sources have been.
  if (!Sources.Save() || !Receivers.Save()) {
    Error = "Cannot write the source and receiver lists of " + Base;
    return false;
  }
  try {
    TFileStream F(RoomFileNameOfKind(TFiles::PcJ, 0), TFileStream::fmCreate);
    WriteJobList(F, SceneJobs(Scene), false, false, false);
  } catch (const std::exception& E) {
    Error = "Cannot write the job list: " + std::string(E.what());
    return false;
  }
  if (!WriteMeasuredData(SceneFolder, Scene, Error)) return false;

  // The set-up a new room gets, with the scene's air and response length.
  try {
    TRoomModel Setup;
    // Has to stand before SetDefaultRoomSetup, which draws on the program set-up. It ends with the
    // try block, so the user's settings are back on success, on an error return and after an
    // exception alike.
    const TFactoryAuralisationScope Factory;
    SetDefaultRoomSetup();
    RoomSetup->Temperature = Scene.Temperature;
    RoomSetup->RelativeHumidity = Scene.RelativeHumidity;
    // The scene gives seconds and the set-up holds whole milliseconds: 1.5 becomes 1500. A length
    // of 0 means that the scene gave none, and the default stays.
    if (Scene.ImpulseResponseLength > 0)
      RoomSetup->ImpulseResponseLength =
          static_cast<int32_t>(std::lround(Scene.ImpulseResponseLength * 1000));
    if (!SaveRoomSetupFile()) {
      Error = "Cannot write the room set-up of " + Base;
      return false;
    }
  } catch (const std::exception& E) {
    Error = "Cannot make the room set-up (is a room assigned?): " + std::string(E.what());
    return false;
  }
  return true;
}

}  // namespace telvo::bras
