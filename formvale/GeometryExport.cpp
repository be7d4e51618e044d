/*
 * Turns the extrusion model into the text of a geometry file and hands that file to the Telvo
 * program. The export sorts and cleans the model itself, then makes two passes over the surfaces:
 * the first numbers the distinct corner points of every copy, the second writes the faces by those
 * numbers. Both passes must visit surfaces and copies in the same order, because the second finds
 * a copy's points by counting. WriteParFile frames and encodes the text, and HandOverToTelvo
 * writes it beside the project before starting the program.
 */
#include "formvale/GeometryExport.h"

#include <bit>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace telvo::formvale {

// The export takes the text before the first space as the unit name, so each item needs a space
// after its first word; "metres" has trailing ones for that form.
const std::vector<std::string> UnitItems = {
    "metres  ",
    "centimetres (0.01 metres)",
    "millimetres (0.001 metres)",
    "Inches (0.0254 metres)",
    "feets (0.3048 metres)",
    "yards (0.9144 metres)",
};

namespace {

struct TPt3D {
  float x, y, z;
};

// Merges exactly equal points, keeping the numbering of a plain search from the front.
class TPointList {
 public:
  std::vector<TPt3D> Points;

  // Returns an index from 0. The size is read before the point is added, so a new point gets the
  // place it is about to take: A, B, A gives 0, 1, 0.
  int32_t AddUniquePoint(const TPt3D& P) {
    const auto [It, New] = FIndex.try_emplace(Key(P), static_cast<int32_t>(Points.size()));
    if (New) Points.push_back(P);
    return It->second;
  }

 private:
  struct TKey {
    uint32_t x, y, z;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    // Affects speed only: colliding keys are still told apart by the comparison of all three
    // coordinates, so the numbering does not depend on the hash.
    std::size_t operator()(const TKey& K) const {
      uint64_t H = K.x;
      H = H * 0x9E3779B97F4A7C15ull ^ K.y;
      H = H * 0x9E3779B97F4A7C15ull ^ K.z;
      return static_cast<std::size_t>(H ^ (H >> 29));
    }
  };
  // -0 and 0 compare equal, so they share a key.
  static uint32_t Bits(float V) { return std::bit_cast<uint32_t>(V == 0.0f ? 0.0f : V); }
  static TKey Key(const TPt3D& P) { return {Bits(P.x), Bits(P.y), Bits(P.z)}; }
  std::unordered_map<TKey, int32_t, THash> FIndex;
};

// A and B are the plan coordinates and E the one along the extrusion axis; 2, 3, 5 becomes (5, 2,
// 3) in the YZ plane and (2, 5, 3) in XZ. Rounding to float happens before points are compared, so
// corners that differ only beyond float precision merge.
TPt3D MapToPlane(int32_t Plane, double A, double B, double E) {
  const auto a = static_cast<float>(A), b = static_cast<float>(B), e = static_cast<float>(E);
  switch (Plane) {
    case mpYZ: return {e, a, b};
    case mpXZ: return {a, e, b};
    default: return {a, b, e};
  }
}

std::string Num(int Decimals, double V) {
  return ReplaceChar(FloatToStrTrimmed(Decimals, static_cast<long double>(V)), U',', U'.');
}

// Telvo's reader cuts a line at ";", skips "{...}" as a comment and quotes layer names: these
// characters would hide the rest of the room.
std::string SafeText(std::string S) {
  // Going byte by byte suits UTF-8: the bytes of a multi-byte character never equal these ASCII
  // signs.
  for (char& C : S)
    if (C == ';' || C == '{' || C == '}' || C == '"') C = '_';
  return S;
}

double Length(double X, double Y) { return std::sqrt(X * X + Y * Y); }

}  // namespace

// An exchange sort that need not keep the order within a layer: layers 2a, 2b, 1 become 1, 2b, 2a.
// Code that holds surface indices must not rely on them afterwards.
void SortSurfacesByLayer(TExtrusionModel& Model) {
  auto& S = Model.Surfaces;
  for (std::size_t P = 0; P + 1 < S.size(); ++P)
    for (std::size_t Q = P + 1; Q < S.size(); ++Q)
      if (S[Q].Properties.LayerNo < S[P].Properties.LayerNo) std::swap(S[P], S[Q]);
}

// Removes needless corners in place. For three neighbours A, B, C the middle one goes when it
// coincides with A or C, or when it lies on their line and both edges make walls: (0,0), (1,0),
// (2,0) loses (1,0). A's flag then stands for the joined edge to C.
void CleanSurfaces(TExtrusionModel& Model) {
  for (TSurface& S : Model.Surfaces) {
    auto& P = S.Points;
    // Passes repeat until one removes nothing, since a removal makes new neighbours. Near the end
    // B can wrap to the front of the list; erasing it there shifts the indices, and the next pass
    // looks at all corners again.
    bool Removed = true;
    while (Removed) {
      Removed = false;
      std::size_t K = 0;
      while (K < P.size() && P.size() > 2) {
        const std::size_t N = P.size();
        const TPt2D& A = P[K];
        const TPt2D& B = P[(K + 1) % N];
        const TPt2D& C = P[(K + 2) % N];
        const double ABx = double(A.x) - B.x, ABy = double(A.y) - B.y;
        const double CBx = double(C.x) - B.x, CBy = double(C.y) - B.y;
        const double LAB = Length(ABx, ABy), LCB = Length(CBx, CBy);
        // Settled first so that the division below never has a zero length.
        bool Drop = LAB == 0 || LCB == 0;
        if (!Drop && A.ExtrusionSurface && B.ExtrusionSurface) {
          // The cosine of the angle at B. Its absolute value is near 1 both when the line runs
          // straight on and when it doubles back.
          const double Dot = std::abs((ABx * CBx + ABy * CBy) / (LAB * LCB));
          Drop = Dot > 0.999999 && Dot < 1.000001;
        }
        if (Drop) {
          P.erase(P.begin() + static_cast<std::ptrdiff_t>((K + 1) % N));
          Removed = true;
        } else {
          ++K;
        }
      }
    }
  }
  // Lone points and two-point lines of no length go; surfaces without any points stay as empty
  // slots.
  std::erase_if(Model.Surfaces, [](const TSurface& S) {
    return S.Points.size() == 1 ||
           (S.Points.size() == 2 && S.Points[0].x == S.Points[1].x && S.Points[0].y == S.Points[1].y);
  });
}

// Changes Model by sorting and cleaning it, and returns an empty string when fewer than three
// distinct points remain. Layer numbers must be valid indices into Model.Layers.
std::string ExportGeometryText(TExtrusionModel& Model, const TExportOptions& Options) {
  if (Model.UseLayers && Model.Surfaces.size() >= 2) SortSurfacesByLayer(Model);
  if (Model.Surfaces.empty()) return {};
  CleanSurfaces(Model);

  TPointList List;
  std::vector<std::vector<int32_t>> Copies;  // point numbers (from 1) of each copy, in order
  for (const TSurface& S : Model.Surfaces) {
    const TProperties& Pr = S.Properties;
    const std::size_t N = S.Points.size();
    for (int32_t I = 0; I < Pr.N1; ++I)
      for (int32_t J = 0; J < Pr.N2; ++J)
        for (int32_t K = 0; K < Pr.N3; ++K) {
          // A copy gets its entry even when it has no points to add; otherwise CopyIndex in the
          // second pass would slip out of step.
          std::vector<int32_t>& Entries = Copies.emplace_back();
          if (N < 2 || (Pr.Height == 0 && N == 2)) continue;
          const double Base = double(Pr.Extrusion) + double(K) * Pr.d3;
          const double TopE = double(Pr.Extrusion) + double(Pr.Height) + double(K) * Pr.d3;
          const auto Add = [&](double E) {
            for (const TPt2D& P : S.Points)
              Entries.push_back(List.AddUniquePoint(MapToPlane(Model.Plane, double(P.x) + I * double(Pr.d1),
                                                               double(P.y) + J * double(Pr.d2), E)) + 1);
          };
          // The base corners fill entries 0 to N-1 and the top corners N to 2N-1, so in an
          // extruded square corner 1 has its base at entry 1 and its top at entry 5.
          Add(Base);
          if (Pr.Height != 0) Add(TopE);
        }
  }
  if (List.Points.size() < 3) return {};

  const std::string Plane = PlaneName(Model.Plane);
  std::string T;
  T.reserve(List.Points.size() * 40 + Copies.size() * 120);
  const auto Line = [&T](const auto&... Parts) {
    (T.append(Parts), ...);
    T += "\r\n";
  };
  // Index 0, metres, writes no Unit line, and neither does an index outside the list.
  if (Options.UnitIndex > 0 && static_cast<std::size_t>(Options.UnitIndex) < UnitItems.size()) {
    const std::string& Item = UnitItems[static_cast<std::size_t>(Options.UnitIndex)];
    Line("Unit\t", Item.substr(0, Item.find(' ')));
  }
  Line("BlockBegin\t Modelling plane: ", Plane);
  Line("BlockBegin point section");
  Line("NumbOffSet\tAuto");
  const auto& Pts = List.Points;
  // Plans repeat few distinct coordinates; each is formatted once.
  std::unordered_map<uint32_t, std::string> Formatted;
  // The returned references stay valid while further coordinates are added, because unordered_map
  // does not move its elements; one Line call holds three of them.
  const auto Coord = [&Formatted](float V) -> const std::string& {
    auto [It, New] = Formatted.try_emplace(std::bit_cast<uint32_t>(V));
    if (New) It->second = Num(5, V);
    return It->second;
  };
  if (!Options.MPt) {
    for (std::size_t I = 0; I < Pts.size(); ++I)
      Line("Pt\t", std::to_string(I + 1), "\t", Coord(Pts[I].x), "\t", Coord(Pts[I].y), "\t",
           Coord(Pts[I].z));
  } else {
    Line("MPt\t1\t", std::to_string(Pts.size()));
    Line(";1");
    Line("\t", Coord(Pts[0].x), "\t", Coord(Pts[0].y), "\t", Coord(Pts[0].z));
    for (std::size_t I = 1; I < Pts.size(); ++I) {
      Line(";", std::to_string(I + 1));
      const TPt3D &P = Pts[I], &Q = Pts[I - 1];
      std::string L;
      // A coordinate equal to the previous point's is written as "=". A changed x or y gets a tab
      // after it as well, so two tabs stand before the next field.
      const auto Part = [&L, &Coord](bool Differs, float V, bool Last) {
        if (!Differs) {
          L += "\t=";
          return;
        }
        L += '\t';
        L += Coord(V);
        if (!Last) L += '\t';
      };
      Part(P.x != Q.x, P.x, false);
      Part(P.y != Q.y, P.y, false);
      Part(P.z != Q.z, P.z, true);
      Line(L);
    }
  }
  Line("BlockEnd Point section");
  Line("");
  Line("BlockBegin surface section");

  const auto LayerTitle = [&Model](int32_t No) {
    std::string R = std::to_string(No);
    R += ' ';
    return R + SafeText(Model.Layers[static_cast<std::size_t>(No)].Name);
  };
  int32_t M = 1;
  // -1 means that no layer block is open yet.
  int32_t OpenLayer = -1;
  std::size_t CopyIndex = 0;
  for (std::size_t SI = 0; SI < Model.Surfaces.size(); ++SI) {
    const TSurface& S = Model.Surfaces[SI];
    const TProperties& Pr = S.Properties;
    // A block opens at each change of layer number. Without layers in use the surfaces are not
    // sorted, so the same layer may open more than once.
    if (SI == 0 || Pr.LayerNo != Model.Surfaces[SI - 1].Properties.LayerNo) {
      if (OpenLayer >= 0) {
        Line("BlockEnd layer ", LayerTitle(OpenLayer));
        Line("");
      }
      OpenLayer = Pr.LayerNo;
      Line("BlockBegin layer ", LayerTitle(OpenLayer));
      const TColor C = Model.Layers[static_cast<std::size_t>(OpenLayer)].Info.Color;
      const int CI = LayerColourIndex(C);
      std::string Colour;
      if (CI < 8) {
        Colour = LayerColours[static_cast<std::size_t>(CI)].Name;
      } else {
        // A colour outside the table is written as three fractions of 255: a red byte of 32
        // becomes about 0.125.
        Colour = Num(3, RedOf(C) / 255.0);
        Colour.append("\t").append(Num(3, GreenOf(C) / 255.0)).append("\t").append(Num(3, BlueOf(C) / 255.0));
      }
      Line("Layer\t\"", LayerTitle(OpenLayer), "\"\t", Colour);
    }
    const std::size_t N = S.Points.size();
    const int64_t CopyCount = Pr.N1 > 0 && Pr.N2 > 0 && Pr.N3 > 0 ? int64_t(Pr.N1) * Pr.N2 * Pr.N3 : 0;
    const std::string Description = SafeText(S.Description);
    const bool Extruded = Pr.Height != 0;
    for (int64_t C = 0; C < CopyCount; ++C) {
      const std::vector<int32_t>& E = Copies[CopyIndex++];
      if (N < 2) continue;
      const auto b = [&](std::size_t P) { return std::to_string(E[P]); };
      const auto t = [&](std::size_t P) { return std::to_string(E[N + P]); };
      if (Options.MSurf) {
        // Q must equal the number of Surf calls made below for this copy, so a change to the
        // conditions there belongs here too. A square with four walls and both caps gives 6; two
        // points give at most one wall.
        int Q = 0;
        if (Extruded)
          for (std::size_t P = 0; P < (N == 2 ? 1 : N); ++P) Q += S.Points[P].ExtrusionSurface ? 1 : 0;
        if (N >= 3 && (!Extruded || Pr.Bottom)) ++Q;
        if (Extruded && Pr.Top && N >= 3) ++Q;
        if (Q > 0) Line("MSurf\t", std::to_string(M), "\t", std::to_string(Q), "\t", Description);
      }
      // Writes one face and advances M in both modes. After a box of six faces numbered from 1,
      // the next MSurf line starts at 7.
      const auto Surf = [&](const auto&... Corners) {
        if (!Options.MSurf) Line("Surf\t", std::to_string(M), "\t", Description);
        Line(Corners...);
        ++M;
      };
      // A flat surface is written here whatever its Bottom flag says, as this is its only face.
      if ((!Extruded || Pr.Bottom) && N >= 3) {
        std::string L;
        for (std::size_t P = 0; P < N; ++P) {
          L += '\t';
          L += b(P);
        }
        Surf(L);
      }
      if (!Extruded) continue;
      for (std::size_t P = 0; P + 1 < N && (N > 2 || P == 0); ++P)
        if (S.Points[P].ExtrusionSurface) Surf("\t", b(P), "\t", b(P + 1), "\t", t(P + 1), "\t", t(P));
      // The last point's edge closes the polygon back to the first. With two points it would
      // repeat the single wall.
      if (N >= 3 && S.Points[N - 1].ExtrusionSurface)
        Surf("\t", b(N - 1), "\t", b(0), "\t", t(0), "\t", t(N - 1));
      if (Pr.Top && N >= 3) {
        std::string L;
        for (std::size_t P = 0; P < N; ++P) {
          L += '\t';
          L += t(P);
        }
        Surf(L);
      }
    }
  }
  // The loop closes a layer only when the next one opens, so the last is closed here.
  Line("BlockEnd layer ", LayerTitle(OpenLayer));
  Line("");
  Line("BlockEnd surface section");
  Line("BlockEnd Modelling plane: ", Plane);
  return T;
}

std::string ParFileName(const std::string& ProjectFileName) {
  // Only the last extension is replaced, and a name without one gains ".par".
  return std::filesystem::path(ProjectFileName).replace_extension(".par").string();
}

// ProgramFolder must end with a separator, as none is added here.
std::string TelvoProgramPath() { return platform::ProgramFolder() + "telvo"; }

bool WriteParFile(const std::string& FileName, const std::string& Text, std::string& Error) {
  const std::string Bytes = platform::Utf8ToCp1252("###\r\n" + Text + "\r\n###\r\n");
  return ReplaceFileAtomically(FileName, Bytes, Error) == TReplaceFileResult::Replaced;
}

bool THandOverGate::Accept(TClock::time_point Now) {
  // The three seconds run from the last accepted call; a refused one does not extend them. After a
  // start at 0 s, a call at 2 s is refused and one at 3 s accepted.
  if (FStarted && Now - FStartTime < std::chrono::seconds(3)) return false;
  FStarted = true;
  FStartTime = Now;
  return true;
}

// Returns an empty string on success, otherwise the message to show. If the start fails, the
// written file stays on disk.
std::string HandOverToTelvo(const std::string& ProjectFileName, const std::string& Text,
                            const TStartProgram& Start) {
  // An absolute name lets the started program find the file whatever its working folder is.
  const std::string ParFile = std::filesystem::absolute(ParFileName(ProjectFileName)).string();
  std::string Error;
  if (!WriteParFile(ParFile, Text, Error)) return "The geometry file for Telvo was not written: " + Error;
  const std::string Program = TelvoProgramPath();
  if (!Start({Program, ParFile})) return "Telvo could not be started: " + Program;
  return {};
}

}  // namespace telvo::formvale
