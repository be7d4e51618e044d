#include "bench/bras/BrasRoom.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "calc/Readpck.h"
#include "core/Stream.h"
#include "materials/MaterialLibrary.h"
#include "materials/RoomMaterialFile.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo::bras {

namespace fs = std::filesystem;

namespace {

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

bool ToNumber(const std::string& Text, double& Value) {
  const std::string T = Trim(Text);
  const char* End = T.data() + T.size();
  const auto [Ptr, Ec] = std::from_chars(T.data(), End, Value);
  return Ec == std::errc() && Ptr == End && std::isfinite(Value);
}

// ---- YAML ------------------------------------------------------------------------------------

struct TLine {
  int Number;  // 1-based
  int Indent;
  std::string Text;
};

// Cuts a comment: "#" at the start or after a blank, outside quotes.
std::string WithoutComment(const std::string& Line) {
  char Quote = 0;
  for (std::size_t i = 0; i < Line.size(); ++i) {
    const char C = Line[i];
    if (Quote) {
      if (C == Quote) Quote = 0;
    } else if (C == '"' || C == '\'') {
      Quote = C;
    } else if (C == '#' && (i == 0 || Line[i - 1] == ' ' || Line[i - 1] == '\t')) {
      return Line.substr(0, i);
    }
  }
  return Line;
}

class TYamlParser {
 public:
  explicit TYamlParser(std::vector<TLine> Lines) : FLines(std::move(Lines)) {}

  bool Document(TYamlNode& Root) {
    if (FLines.empty()) {
      Root = {};
      Root.Kind = TYamlNode::Map;
      return true;
    }
    if (!Block(FLines[0].Indent, Root)) return false;
    if (FAt < FLines.size()) return Fail(FLines[FAt], "unexpected indentation");
    return true;
  }
  std::string Error;

 private:
  bool Fail(const TLine& L, const std::string& What) {
    Error = fmt::format("line {}: {}", L.Number, What);
    return false;
  }

  // The lines from FAt on with exactly Indent: a sequence when they begin with "-", else a map.
  bool Block(int Indent, TYamlNode& Node) {
    const bool IsSequence = FLines[FAt].Text == "-" || FLines[FAt].Text.starts_with("- ");
    Node = {};
    Node.Kind = IsSequence ? TYamlNode::Sequence : TYamlNode::Map;
    while (FAt < FLines.size() && FLines[FAt].Indent == Indent) {
      const TLine& L = FLines[FAt];
      if (IsSequence) {
        if (!(L.Text == "-" || L.Text.starts_with("- "))) return Fail(L, "a map entry in a list");
        ++FAt;
        TYamlNode Element;
        if (!Value(L, Trim(std::string_view(L.Text).substr(1)), Indent, Element)) return false;
        Node.Elements.push_back(std::move(Element));
      } else {
        const std::size_t Colon = KeyColon(L.Text);
        if (Colon == std::string::npos) return Fail(L, "no \"key:\"");
        ++FAt;
        TYamlNode Child;
        if (!Value(L, Trim(std::string_view(L.Text).substr(Colon + 1)), Indent, Child))
          return false;
        Node.Items.emplace_back(Unquote(Trim(std::string_view(L.Text).substr(0, Colon))),
                                std::move(Child));
      }
    }
    if (FAt < FLines.size() && FLines[FAt].Indent > Indent)
      return Fail(FLines[FAt], "unexpected indentation");
    return true;
  }

  // The value after "key:" or "- ": inline, or the block of deeper lines that follows.
  bool Value(const TLine& L, const std::string& Rest, int Indent, TYamlNode& Node) {
    if (!Rest.empty()) {
      std::size_t Pos = 0;
      if (!Flow(L, Rest, Pos, Node)) return false;
      if (Pos != Rest.size()) return Fail(L, "text after the value");
      return true;
    }
    if (FAt < FLines.size() && FLines[FAt].Indent > Indent) return Block(FLines[FAt].Indent, Node);
    Node = {};  // an empty value
    return true;
  }

  static std::size_t KeyColon(const std::string& Text) {
    for (std::size_t i = 0; i < Text.size(); ++i)
      if (Text[i] == ':' && (i + 1 == Text.size() || Text[i + 1] == ' ')) return i;
    return std::string::npos;
  }

  static std::string Unquote(const std::string& S) {
    if (S.size() >= 2 && (S.front() == '"' || S.front() == '\'') && S.back() == S.front())
      return S.substr(1, S.size() - 2);
    return S;
  }

  static void SkipBlanks(const std::string& S, std::size_t& Pos) {
    while (Pos < S.size() && S[Pos] == ' ') ++Pos;
  }

  bool Flow(const TLine& L, const std::string& S, std::size_t& Pos, TYamlNode& Node) {
    SkipBlanks(S, Pos);
    Node = {};
    if (Pos < S.size() && (S[Pos] == '{' || S[Pos] == '[')) {
      const bool IsMap = S[Pos] == '{';
      const char Close = IsMap ? '}' : ']';
      Node.Kind = IsMap ? TYamlNode::Map : TYamlNode::Sequence;
      ++Pos;
      SkipBlanks(S, Pos);
      if (Pos < S.size() && S[Pos] == Close) {
        ++Pos;
        return true;
      }
      for (;;) {
        std::string Key;
        if (IsMap) {
          const std::size_t Colon = S.find(':', Pos);
          if (Colon == std::string::npos) return Fail(L, "no \"key:\" in a flow map");
          Key = Unquote(Trim(std::string_view(S).substr(Pos, Colon - Pos)));
          Pos = Colon + 1;
        }
        TYamlNode Element;
        if (!Flow(L, S, Pos, Element)) return false;
        if (IsMap)
          Node.Items.emplace_back(std::move(Key), std::move(Element));
        else
          Node.Elements.push_back(std::move(Element));
        SkipBlanks(S, Pos);
        if (Pos >= S.size()) return Fail(L, std::string("no closing ") + Close);
        if (S[Pos] == Close) {
          ++Pos;
          SkipBlanks(S, Pos);
          return true;
        }
        if (S[Pos] != ',') return Fail(L, "no \",\" between values");
        ++Pos;
      }
    }
    // A scalar runs to the next "," or closing bracket (a quoted one to its closing quote).
    std::size_t End = Pos;
    if (Pos < S.size() && (S[Pos] == '"' || S[Pos] == '\'')) {
      End = S.find(S[Pos], Pos + 1);
      if (End == std::string::npos) return Fail(L, "no closing quote");
      Node.Value = S.substr(Pos + 1, End - Pos - 1);
      Pos = End + 1;
    } else {
      while (End < S.size() && S[End] != ',' && S[End] != '}' && S[End] != ']') ++End;
      Node.Value = Trim(std::string_view(S).substr(Pos, End - Pos));
      Pos = End;
    }
    SkipBlanks(S, Pos);
    return true;
  }

  std::vector<TLine> FLines;
  std::size_t FAt = 0;
};

bool NumberOf(const TYamlNode* Node, double& Value) {
  return Node && Node->Kind == TYamlNode::Scalar && ToNumber(Node->Value, Value);
}

bool PointsOf(const TYamlNode* Node, const char* What, std::vector<TBrasPoint>& Points,
              std::string& Error) {
  if (!Node || Node->Kind != TYamlNode::Sequence) {
    Error = fmt::format("scene.yaml: no list of {}", What);
    return false;
  }
  for (const TYamlNode& E : Node->Elements) {
    const TYamlNode* Name = E.Find("name");
    const TYamlNode* Pos = E.Find("position");
    TBrasPoint P;
    if (!Name || !Pos || Pos->Kind != TYamlNode::Sequence || Pos->Elements.size() != 3 ||
        !ToNumber(Pos->Elements[0].Value, P.Position.x) ||
        !ToNumber(Pos->Elements[1].Value, P.Position.y) ||
        !ToNumber(Pos->Elements[2].Value, P.Position.z)) {
      Error = fmt::format("scene.yaml: an entry of {} without a name and three coordinates", What);
      return false;
    }
    P.Name = Name->Value;
    Points.push_back(std::move(P));
  }
  return true;
}

// ---- what is written -------------------------------------------------------------------------

// "mat_CR2_ceiling" -> "Ceiling".
std::string ShortMaterialName(const std::string& Name) {
  std::string S = Name.substr(Name.find_last_of('_') + 1);
  if (!S.empty() && S[0] >= 'a' && S[0] <= 'z') S[0] = static_cast<char>(S[0] - 'a' + 'A');
  return S;
}

constexpr const char* LayerColours[] = {"Gray", "Teal", "Olive", "Maroon", "SkyBlue", "Cream"};
// The library numbers of the room's materials: after the three fixed ones and clear of the
// shipped library's numbers.
constexpr int32_t FirstMaterialNo = 9001;

const char* const Attribution =
    "Adapted for Telvo from the BRAS benchmark, room CR2 (seminar room): Lukas Aspoeck, Fabian\n"
    "Brinkmann, David Ackermann, Stefan Weinzierl, Michael Vorlaender: BRAS - Benchmark for Room\n"
    "Acoustical Simulation, TU Berlin and RWTH Aachen, 2020, version 3,\n"
    "DOI 10.14279/depositonce-6726.3. Licence: CC BY-SA 4.0; this adaptation carries the same\n"
    "licence.\n";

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

std::string GeometryText(const TBrasScene& Scene, const TObjModel& Model,
                         const std::vector<std::string>& MaterialOrder) {
  std::string T;
  T += Scene.Name + "\n";
  for (std::string_view Rest(Attribution); !Rest.empty();) {
    const auto Eol = Rest.find('\n');
    T += std::string(Rest.substr(0, Eol)) + "\n";
    Rest.remove_prefix(Eol + 1);
  }
  T += fmt::format("{} corners, {} surfaces (one per face of the model), one layer per material.\n",
                   Model.Vertices.size(), Model.Faces.size());
  T += "#-------------------------------------------------------------------------------------\n";
  for (std::size_t i = 0; i < Model.Vertices.size(); ++i) {
    const TPt3D& P = Model.Vertices[i];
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
  explicit TBaseNameScope(std::string Base) : FSaved(std::exchange(RoomBaseName, std::move(Base))) {}
  ~TBaseNameScope() { RoomBaseName = FSaved; }
  TBaseNameScope(const TBaseNameScope&) = delete;
  TBaseNameScope& operator=(const TBaseNameScope&) = delete;

 private:
  std::string FSaved;
};

}  // namespace

std::string DefaultDataFolder() { return TELVO_BRAS_DATA; }

const TYamlNode* TYamlNode::Find(const std::string& Key) const {
  if (Kind != Map) return nullptr;
  for (const auto& [K, V] : Items)
    if (K == Key) return &V;
  return nullptr;
}

bool ParseYaml(const std::string& Text, TYamlNode& Root, std::string& Error) {
  std::vector<TLine> Lines;
  std::istringstream In(Text);
  std::string Raw;
  for (int Number = 1; std::getline(In, Raw); ++Number) {
    if (!Raw.empty() && Raw.back() == '\r') Raw.pop_back();
    const std::string Line = WithoutComment(Raw);
    if (Trim(Line).empty()) continue;
    const std::size_t Indent = Line.find_first_not_of(' ');
    if (Line[Indent] == '\t') {
      Error = fmt::format("line {}: a tab in the indentation", Number);
      return false;
    }
    Lines.push_back({Number, static_cast<int>(Indent), Trim(Line)});
  }
  TYamlParser Parser(std::move(Lines));
  if (Parser.Document(Root)) return true;
  Error = Parser.Error;
  return false;
}

bool ReadBrasScene(const std::string& SceneFile, TBrasScene& Scene, std::string& Error) {
  std::string Text;
  if (!ReadWholeFile(SceneFile, Text, Error)) return false;
  TYamlNode Root;
  if (!ParseYaml(Text, Root, Error)) {
    Error = SceneFile + ": " + Error;
    return false;
  }
  Scene = {};
  if (const TYamlNode* Name = Root.Find("name")) Scene.Name = Name->Value;
  const TYamlNode* Geometry = Root.Find("geometry");
  const TYamlNode* File = Geometry ? Geometry->Find("file") : nullptr;
  if (!File || File->Value.empty()) {
    Error = SceneFile + ": no geometry file";
    return false;
  }
  Scene.GeometryFile = File->Value;
  const TYamlNode* Materials = Root.Find("materials");
  if (!Materials || Materials->Kind != TYamlNode::Map || Materials->Items.empty()) {
    Error = SceneFile + ": no materials";
    return false;
  }
  for (const auto& [Name, M] : Materials->Items) {
    const TYamlNode* F = M.Find("file");
    if (!F || F->Value.empty()) {
      Error = SceneFile + ": material " + Name + " names no file";
      return false;
    }
    Scene.MaterialFiles.emplace_back(Name, F->Value);
  }
  if (const TYamlNode* Air = Root.Find("air")) {
    double T = 0, H = 0;
    if (!NumberOf(Air->Find("temperature_c"), T) || !NumberOf(Air->Find("humidity_percent"), H) ||
        H < 0 || H > 100) {
      Error = SceneFile + ": the air needs temperature_c and humidity_percent (0..100)";
      return false;
    }
    Scene.Temperature = static_cast<float>(T);
    Scene.RelativeHumidity = static_cast<float>(H);
  }
  if (const TYamlNode* Simulation = Root.Find("simulation")) {
    double Length = 0;
    if (NumberOf(Simulation->Find("ir_length_s"), Length) && Length > 0)
      Scene.ImpulseResponseLength = static_cast<float>(Length);
  }
  if (!PointsOf(Root.Find("sources"), "sources", Scene.Sources, Error) ||
      !PointsOf(Root.Find("listeners"), "listeners", Scene.Listeners, Error))
    return false;
  return true;
}

bool ReadBrasMaterial(const std::string& CsvFile, TBrasMaterial& Material, std::string& Error) {
  std::string Text;
  if (!ReadWholeFile(CsvFile, Text, Error)) return false;
  std::vector<std::vector<double>> Rows;
  std::istringstream In(Text);
  std::string Line;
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
  TSFreqArr Scatter{};
  for (int b = 1; b <= 8; ++b) {
    double Alpha = 0, S = 0;
    for (double Centre : Thirds[b - 1]) {
      std::size_t i = 0;
      while (i < Rows[0].size() && Rows[0][i] != Centre) ++i;
      if (i == Rows[0].size()) {
        Error = fmt::format("{}: no third octave at {} Hz", CsvFile, Centre);
        return false;
      }
      if (Rows[1][i] < 0 || Rows[1][i] > 1 || Rows[2][i] < 0 || Rows[2][i] > 1) {
        Error = fmt::format("{}: a coefficient at {} Hz outside 0..1", CsvFile, Centre);
        return false;
      }
      Alpha += Rows[1][i] / 3;
      S += Rows[2][i] / 3;
    }
    Material.Absorption[b] = static_cast<float>(Alpha);
    Scatter[b] = static_cast<float>(S);
  }
  Material.Scattering = (Scatter[4] + Scatter[5]) / 2;
  return true;
}

bool ReadObjModel(const std::string& ObjFile, TObjModel& Model, std::string& Error) {
  std::ifstream In(ObjFile, std::ios::binary);
  if (!In) {
    Error = "Cannot open " + ObjFile;
    return false;
  }
  Model = {};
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
        if (!ToNumber(Ref.substr(0, Ref.find('/')), V) || V != std::trunc(V))
          return Fail("a face corner is no vertex number");
        const double Count = static_cast<double>(Model.Vertices.size());
        const double Index = V < 0 ? Count + 1 + V : V;  // negative: counted back from the last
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

bool ConvertBrasRoom(const std::string& DataFolder, const std::string& OutFolder,
                     const std::string& RoomName, std::string& Error) {
  const fs::path SceneFolder = fs::path(DataFolder) / "CR2";
  TBrasScene Scene;
  if (!ReadBrasScene((SceneFolder / "scene.yaml").string(), Scene, Error)) return false;
  TObjModel Model;
  if (!ReadObjModel((SceneFolder / Scene.GeometryFile).string(), Model, Error)) return false;
  std::vector<TBrasMaterial> Materials;
  std::vector<std::string> Order;
  for (const auto& [Name, File] : Scene.MaterialFiles) {
    TBrasMaterial M;
    M.Name = Name;
    if (!ReadBrasMaterial((SceneFolder / File).string(), M, Error)) return false;
    Materials.push_back(M);
    Order.push_back(Name);
  }
  for (const TObjModel::TFace& F : Model.Faces)
    if (std::find(Order.begin(), Order.end(), F.Material) == Order.end()) {
      Error = "The model uses the material " + F.Material + ", which the scene does not define";
      return false;
    }

  std::error_code Ec;
  fs::create_directories(OutFolder, Ec);
  const std::string Base = (fs::path(OutFolder) / RoomName).string();
  const TBaseNameScope BaseName(Base);

  // The licence note first, so that no adapted file stands without it.
  std::string Readme;
  if (!ReadWholeFile((fs::path(DataFolder) / "README.md").string(), Readme, Error)) return false;
  if (!WriteText(Base + ".Attribution.txt", std::string(Attribution) + "\n" + Readme, Error))
    return false;
  if (!WriteText(Base + ".Par", GeometryText(Scene, Model, Order), Error)) return false;

  // The room's library: the three fixed materials, then the room's.
  TMaterialLibStringList Library;
  Library.MatLibPathAndName = RoomFileNameOfKind(TFiles::Li8, 0);
  TSFreqArr Zero{}, One{};
  One.Fill(1.0f);
  Library.AddStringMatNumberAndAbsCoeff("Transparent", TransparentMaterialNo, Zero);
  Library.AddStringMatNumberAndAbsCoeff("Totally absorbent", TotallyAbsorbentMaterialNo, One);
  Library.AddStringMatNumberAndAbsCoeff("Totally reflective", TotallyReflectiveMaterialNo, Zero);
  TRoomMaterialFile MatFile;
  for (std::size_t m = 0; m < Materials.size(); ++m) {
    const std::string Text = fmt::format("{} [BRAS CR2, fitted, CC BY-SA 4.0]", Materials[m].Name);
    const int32_t No = FirstMaterialNo + static_cast<int32_t>(m);
    Library.AddStringMatNumberAndAbsCoeff(Text, No, Materials[m].Absorption);
    MatFile.Materials.push_back({No, Materials[m].Absorption, Text});
  }
  if (!Library.WriteLibaryFile()) {
    Error = "Cannot write the material library " + Library.MatLibPathAndName;
    return false;
  }
  // The surfaces in the order the statement file defines them.
  int32_t Surface = 0;
  for (std::size_t m = 0; m < Order.size(); ++m)
    for (const TObjModel::TFace& F : Model.Faces) {
      if (F.Material != Order[m]) continue;
      TSurfMatIndexRecordEx Rec;
      Rec.SurfNumb = ++Surface;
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
    S->Active[i + 1] = true;
    Sources.AddNumberedItem("", std::move(S));
  }
  TReceiverList Receivers;
  for (std::size_t i = 0; i < Scene.Listeners.size(); ++i) {
    auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(static_cast<int32_t>(i + 1));
    R->Description = Scene.Listeners[i].Name;
    R->AbsPosition = Scene.Listeners[i].Position;
    Receivers.AddNumberedItem("", std::move(R));
  }
  if (!Sources.Save() || !Receivers.Save()) {
    Error = "Cannot write the source and receiver lists of " + Base;
    return false;
  }

  // The set-up: the defaults with the scene's air and response length.
  try {
    TRoomModel Setup;
    SetDefaultRoomSetup();
    RoomSetup->Temperature = Scene.Temperature;
    RoomSetup->RelativeHumidity = Scene.RelativeHumidity;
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
