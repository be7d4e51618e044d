// A loudspeaker array as an XML document of its own: written in the user's length unit with the
// program's decimal separator, read back under the file's own unit and with either separator.

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"

namespace telvo {

namespace {

// Written as TelvoArrayVersion. The reader only requires the attribute, if present, to be a finite
// number and takes no branch on its value, so raising it does not change how a file is read.
constexpr double VersionNumber = 10.1;
constexpr double FilterScale = 2.8284271247461901;  // 2 x sqrt(2)
constexpr double InverseFilterScale = 0.353553390593273762;
// Entry b belongs to EQ[b + 1], because slot 0 of an equaliser is neither written nor read.
// FilterBands starts one octave lower, so its entries 1 to 8 are these same octaves: 125 Hz is
// EqBands[1], EQ[2] and FilterBands[2].
constexpr std::array<int, 8> EqBands = {63, 125, 250, 500, 1000, 2000, 4000, 8000};
constexpr std::array<int, 10> FilterBands = {32, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
// The position of a text is the number of its TArrayCoordSys value: the writer indexes with the
// value and the reader casts the index back. Reordering the texts would change the meaning of
// existing files. The reader compares them exactly, case included.
constexpr std::array<const char*, 3> CoordSysTexts = {"Rel. hanging", "Rel. standing", "Absolute"};

// A number as the document writes it: up to 15 significant digits, the program's separator.
std::string NumberText(double V) {
  // The format ignores the locale and gives a point, so the loop has one character to exchange.
  // With a comma as separator 0.5 becomes "0,5".
  std::string S = fmt::format("{:.15g}", V);
  for (char& C : S)
    if (C == '.') C = DecimalSeparator();
  return S;
}

// A value the array cannot take: not a finite number, too large for its field, or a count beyond
// what an array holds. The reading stops, the array is reset and the caller learns of it.
class EArrayXmlValue : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The most filter values all transducers of one array may hold together (128 MB); a file that
// asks for more is damaged, however it got there.
constexpr std::size_t MaxFilterValues = std::size_t{1} << 24;

// Either separator reads; text that is no number is an error that the reader reports, and so is a
// number that is not finite ("nan", "inf").
double ParseNumber(const char* Text, const char* Name) {
  std::string S = TrimStr(Text);
  // Only the decimal separator is exchanged and thousands separators are not supported: "1,234.5"
  // becomes "1.234.5", where the parser stops at the second point and the test for the end of the
  // text refuses it.
  for (char& C : S)
    if (C == ',') C = '.';
  double V = 0;
  const auto [End, Error] = std::from_chars(S.data(), S.data() + S.size(), V);
  // Text left over after the number, as in "12 m", is refused as well as empty text. This throws
  // the plain invalid_argument, while a parsed "nan" or "inf" throws the derived EArrayXmlValue
  // below; XMLReadNodeFile treats the two differently.
  if (S.empty() || Error != std::errc() || End != S.data() + S.size())
    throw std::invalid_argument("\"" + std::string(Text) + "\" is not a valid floating point value");
  if (!std::isfinite(V))
    throw EArrayXmlValue("\"" + std::string(Name) + "\" holds \"" + std::string(Text) +
                         "\", which is not a finite number.");
  return V;
}

double ReadNumber(const pugi::xml_attribute A) { return ParseNumber(A.value(), A.name()); }

// The value times Scale, which must stay finite.
double ReadScaled(const pugi::xml_attribute A, double Scale) {
  // Two finite factors can still overflow: 1e306 times 1000 is infinite, so the product is tested
  // and not only the number read.
  const double V = ReadNumber(A) * Scale;
  if (!std::isfinite(V))
    throw EArrayXmlValue("\"" + std::string(A.name()) + "\" holds \"" + A.value() + "\", which is too large.");
  return V;
}

// V within the Single range, where levels and filters are summed: beyond it the value is refused,
// not made infinite.
double WithinSingle(double V, const pugi::xml_attribute A) {
  // The test must come before the narrowing in ToSingle, since converting a double outside the
  // float range is undefined in C++. NaN needs no case here because ReadNumber has already refused
  // it.
  if (std::fabs(V) > static_cast<double>(std::numeric_limits<float>::max()))
    throw EArrayXmlValue("\"" + std::string(A.name()) + "\" holds \"" + A.value() + "\", which is too large.");
  return V;
}
float ToSingle(double V, const pugi::xml_attribute A) { return static_cast<float>(WithinSingle(V, A)); }

// A whole number (rounded) from Min to Max.
int64_t ReadInteger(const pugi::xml_attribute A, int64_t Min, int64_t Max) {
  // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  // The range is tested while the value is still a double, because casting one outside int64_t is
  // undefined. Min and Max should be exactly representable as doubles for the test to be exact.
  const double V = std::nearbyint(ReadNumber(A));
  if (V < static_cast<double>(Min) || V > static_cast<double>(Max))
    throw EArrayXmlValue("\"" + std::string(A.name()) + "\" holds \"" + A.value() +
                         "\", it must be a whole number from " + std::to_string(Min) + " to " +
                         std::to_string(Max) + ".");
  return static_cast<int64_t>(V);
}

// Also false for "nan" and "inf", since EArrayXmlValue derives from the exception caught here. A
// Unit attribute with such a text is therefore looked up as a unit name.
bool IsNumber(const char* Text) {
  try {
    ParseNumber(Text, "");
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

// Every number of the array and its transducers, also those computed from them, is finite.
bool AllFinite(const TArraySourceObj& A) {
  const auto Point = [](const TPt3D& P) { return std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z); };
  const auto Bands = [](const auto& EQ) {
    // Equaliser bands count from 1; slot 0 is left out because the reader does not fill it.
    for (int b = 1; b <= 8; ++b)
      if (!std::isfinite(static_cast<double>(EQ[static_cast<std::size_t>(b)]))) return false;
    return true;
  };
  if (!std::isfinite(A.Gain) || !std::isfinite(A.Delay) || !std::isfinite(A.Azimuth) ||
      !std::isfinite(A.Elevation) || !std::isfinite(A.Rotation) || !std::isfinite(A.FarFieldDistance) ||
      !Point(A.AbsPosition) || !Point(A.CoordSysOffSet) || !Point(A.TransducerArm) || !Point(A.RelPosition) ||
      !Bands(A.EQ))
    return false;
  for (const TArrayTransducer& T : A.ArrayTransducerArray) {
    if (!std::isfinite(T.Gain) || !std::isfinite(T.Delay) || !std::isfinite(T.Azimuth) ||
        !std::isfinite(T.Elevation) || !std::isfinite(T.Rotation) || !Point(T.Position) || !Bands(T.EQ))
      return false;
    for (const TSingleComplex& C : T.Filter)
      if (!std::isfinite(C.Re) || !std::isfinite(C.Im)) return false;
  }
  for (const TPt3D& P : A.RelativeArrayTransducerCoords)
    if (!Point(P)) return false;
  return true;
}

// Words or numbers.
bool ReadBoolean(const pugi::xml_attribute A) {
  const std::string S = AsciiUpperCase(TrimStr(A.value()));
  if (S == "TRUE") return true;
  if (S == "FALSE") return false;
  // Any number other than 0 counts as true, so "2" is true. Other words, such as "yes", throw from
  // ParseNumber.
  return ReadNumber(A) != 0;
}

void SetNumber(pugi::xml_node N, const char* Name, double V) { N.append_attribute(Name).set_value(NumberText(V).c_str()); }
void SetLength(pugi::xml_node N, const char* Name, double Metres) { SetNumber(N, Name, RoundToUserUnits(Metres)); }
void SetBool(pugi::xml_node N, const char* Name, bool V) { N.append_attribute(Name).set_value(V ? "True" : "False"); }

void WritePoint(pugi::xml_node Parent, const char* Name, const TPt3D& P) {
  pugi::xml_node N = Parent.append_child(Name);
  SetLength(N, "X", P.x);
  SetLength(N, "Y", P.y);
  SetLength(N, "Z", P.z);
}

// Writes the aim twice, as angles and as a vector computed from them. On reading the vector takes
// precedence, so changing only Azimuth or Elevation in a file has no effect while its Vector is
// still there. Rotation is not part of the vector and comes from its attribute alone.
void WriteOrientation(pugi::xml_node Parent, double Azimuth, double Elevation, double Rotation) {
  pugi::xml_node N = Parent.append_child("Orientation");
  SetNumber(N, "Azimuth", Azimuth);
  SetNumber(N, "Elevation", Elevation);
  SetNumber(N, "Rotation", Rotation);
  const auto Rad = [](double D) { return static_cast<float>(D * std::numbers::pi / 180); };
  TPt3D V;
  AnglesToVector(V, Rad(Azimuth), Rad(Elevation));
  pugi::xml_node Vec = N.append_child("Vector");
  SetNumber(Vec, "X", V.x);
  SetNumber(Vec, "Y", V.y);
  SetNumber(Vec, "Z", V.z);
}

template <typename Array>
void WriteEq(pugi::xml_node Parent, const Array& EQ) {
  pugi::xml_node N = Parent.append_child("EQ");
  for (std::size_t b = 0; b < EqBands.size(); ++b)
    SetNumber(N, ("Octave_" + std::to_string(EqBands[b])).c_str(), EQ[b + 1]);
}

// The bands are summed as Singles, whatever their own type.
template <typename Array>
void ReadEq(const pugi::xml_node N, Array& EQ) {
  using TBand = std::remove_cvref_t<decltype(EQ[1])>;
  // A band without an attribute keeps the value it had, which is how partly filled EQ elements
  // keep their defaults.
  for (std::size_t b = 0; b < EqBands.size(); ++b)
    if (const pugi::xml_attribute A = N.attribute(("Octave_" + std::to_string(EqBands[b])).c_str()))
      EQ[b + 1] = static_cast<TBand>(WithinSingle(ReadNumber(A), A));
}

// Lengths present are read under the unit in force.
void ReadPoint(const pugi::xml_node N, TPt3D& P) {
  // A missing coordinate keeps its present value. The conversion uses the global unit in
  // SetupParameters, so the file's Unit must have been applied before any point is read. A product
  // that overflows here is found later by AllFinite.
  if (const auto A = N.attribute("X")) P.x = UserUnitToMetres(ReadNumber(A));
  if (const auto A = N.attribute("Y")) P.y = UserUnitToMetres(ReadNumber(A));
  if (const auto A = N.attribute("Z")) P.z = UserUnitToMetres(ReadNumber(A));
}

// The angles, then the aim vector: a vector longer than 1e-5 gives azimuth and elevation.
void ReadOrientation(const pugi::xml_node N, double& Azimuth, double& Elevation, double& Rotation) {
  if (const auto A = N.attribute("Azimuth")) Azimuth = ReadNumber(A);
  if (const auto A = N.attribute("Elevation")) Elevation = ReadNumber(A);
  if (const auto A = N.attribute("Rotation")) Rotation = ReadNumber(A);
  for (const pugi::xml_node Vec : N.children("Vector")) {
    TPt3D V;
    if (const auto A = Vec.attribute("X")) V.x = ReadNumber(A);
    if (const auto A = Vec.attribute("Y")) V.y = ReadNumber(A);
    if (const auto A = Vec.attribute("Z")) V.z = ReadNumber(A);
    // A vector of almost no length has no direction, so it is skipped and the angles read from the
    // attributes stay. Of several usable vectors the last one counts.
    if (std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z) <= 1e-5) continue;
    float Az = 0, El = 0;
    VectorToAngles(V, Az, El);
    // VectorToAngles gives radians in single precision; after the conversion to degrees the
    // rounding removes the noise this leaves in the last places.
    Azimuth = static_cast<double>(RoundToDigits(3, Az * 180 / std::numbers::pi));
    Elevation = static_cast<double>(RoundToDigits(3, El * 180 / std::numbers::pi));
  }
}

// The user's unit, put back on every way out of the reader.
class TKeepUserUnit {
 public:
  // Reading changes the global unit so that the length helpers follow the file. The constructor
  // saves the user's type and size and the destructor restores both, also when an exception leaves
  // the function.
  TKeepUserUnit() : FType(SetupParameters.SelectedDimensionType), FSize(SetupParameters.DimmensionUnitSize) {}
  ~TKeepUserUnit() {
    SetupParameters.SelectedDimensionType = FType;
    SetupParameters.DimmensionUnitSize = FSize;
  }
  // A copy would restore the unit a second time when it is destroyed, so copying is forbidden.
  TKeepUserUnit(const TKeepUserUnit&) = delete;
  TKeepUserUnit& operator=(const TKeepUserUnit&) = delete;

 private:
  TMetricScaleType FType;
  double FSize;
};

// Gives the names as "a","b","c","d","e" or "f" for the message about an unknown unit. They are
// the same first six entries of MetricUnits that the reader accepts.
std::string UnitNamesList() {
  std::string S;
  for (int i = 0; i < 6; ++i) {
    if (i == 5) S += " or ";
    else if (i > 0) S += ",";
    S += '"';
    S += MetricUnits[static_cast<std::size_t>(i)].LongName;
    S += '"';
  }
  return S;
}

// Reading stops where a step abandons it; the array is then reset.
struct TAbandon {};

// A default transducer appended and filled from the element. Its domain data are read under the
// array's beam steering as the transducers read so far left it.
void ReadTransducer(TArraySourceObj& Array, const pugi::xml_node E) {
  // Ten filter bands times the sub-bands. With 64 sub-bands a transducer takes 640 values, so the
  // limit of 16777216 allows 26214 of them. At least one sub-band is assumed, which keeps the
  // division in the message valid.
  const std::size_t PerTransducer = 10 * static_cast<std::size_t>(std::max(Array.NumberOfSubBands, 1));
  if ((Array.ArrayTransducerArray.size() + 1) * PerTransducer > MaxFilterValues)
    throw EArrayXmlValue("The file holds more transducers than an array of " +
                         std::to_string(Array.NumberOfSubBands) + " sub-bands can take (" +
                         std::to_string(MaxFilterValues / PerTransducer) + ").");
  Array.ArrayTransducerArray.push_back(Array.DefaultTransducer());
  // The reference stays valid only while nothing else is appended to the vector, so this function
  // must not add another transducer further down.
  TArrayTransducer& T = Array.ArrayTransducerArray.back();
  // Counted from 1, for the error message.
  const auto Place = Array.ArrayTransducerArray.size();
  if (const auto A = E.attribute("Description")) T.Description = A.value();
  if (const auto A = E.attribute("Gain")) T.Gain = WithinSingle(ReadNumber(A), A);
  if (const auto A = E.attribute("Balloon")) T.SourceType = A.value();
  // The file holds the delay divided by 1000: 25 in memory is written as 0.025 and read back as
  // 25.
  if (const auto A = E.attribute("Delay")) T.Delay = ReadScaled(A, 1000);
  if (const auto A = E.attribute("InvertPhase")) T.InvertPhase = ReadBoolean(A);
  if (const auto A = E.attribute("PhaseCF2")) T.PhaseCF2 = ReadBoolean(A);
  // 64-bit integers, the low 32 bits kept.
  constexpr int64_t Int64Limit = int64_t{1} << 62;
  // The detour through the unsigned 64-bit type makes the wrap well defined: 4294967301 gives 5
  // and -1 gives 4294967295. The limit of 2 to the power of 62 is exact as a double, which the
  // range test in ReadInteger relies on.
  if (const auto A = E.attribute("CLFPartNo"))
    T.CLFPartNo = static_cast<uint32_t>(static_cast<uint64_t>(ReadInteger(A, -Int64Limit, Int64Limit)));
  if (const auto A = E.attribute("CLFPartMax"))
    T.CLFPartMax = static_cast<uint32_t>(static_cast<uint64_t>(ReadInteger(A, -Int64Limit, Int64Limit)));
  if (const auto A = E.attribute("CLFFilter")) T.CLFFilter = ReadBoolean(A);
  // One flag serves the whole array, so each Transducer element overwrites it and the last one
  // decides. A missing Domain counts as not steered. It must be set before the children are read,
  // because DomainData is interpreted by it.
  Array.BeamSteeredArray = std::string_view(E.attribute("Domain").value()) == "Frequency";
  const auto SubBands = static_cast<std::size_t>(std::max(Array.NumberOfSubBands, 0));
  for (const pugi::xml_node N : E.children()) {
    const std::string_view Name = N.name();
    if (Name == "Position") {
      ReadPoint(N, T.Position);
    } else if (Name == "Orientation") {
      ReadOrientation(N, T.Azimuth, T.Elevation, T.Rotation);
    } else if (Name == "DomainData") {
      // Sub-bands the file does not give keep this default, whose squares add up to 1 over a band:
      // with 4 sub-bands each value is 0.5. The values lie band after band, SubBands of them for
      // each of the ten bands.
      T.Filter.assign(10 * SubBands, TSingleComplex{static_cast<float>(std::sqrt(1.0 / static_cast<double>(SubBands))), 0});
      std::array<bool, 10> Found{};
      for (const pugi::xml_node D : N.children()) {
        const std::string_view DName = D.name();
        // Same condition as the writer's for the EQ element. With CLFFilter set, both the
        // equaliser and the filter octaves are read.
        if (DName == "EQ" && (!Array.BeamSteeredArray || T.CLFFilter)) {
          ReadEq(D, T.EQ);
          // The range runs from the first to the last band at -99 or above, and weaker bands
          // between them stay inside it. If only bands 3 and 6 reach -99 the range is 3 to 6; if
          // none does, it is 8 to 8.
          T.FirstBand = T.LastBand = 8;
          bool Any = false;
          for (int b = 1; b <= 8; ++b)
            if (T.EQ[static_cast<std::size_t>(b)] >= -99) {
              if (!Any) T.FirstBand = b;
              T.LastBand = b;
              Any = true;
            }
          continue;
        }
        if (!Array.BeamSteeredArray && !T.CLFFilter) continue;
        for (std::size_t b = 0; b < FilterBands.size(); ++b) {
          if (DName != "Octave_" + std::to_string(FilterBands[b])) continue;
          // Set before the sub-bands are counted, so an octave element counts towards the band
          // range below even if its values are not used.
          Found[b] = true;
          const auto Children = static_cast<std::size_t>(std::distance(D.children().begin(), D.children().end()));
          // An octave with fewer child elements than sub-bands is passed over and keeps the
          // default values. One with enough children must hold exactly SubBands Sub elements, or
          // the reading is abandoned.
          if (Children < SubBands) break;
          std::size_t Subs = 0;
          for (const pugi::xml_node Sub : D.children("Sub")) {
            // Surplus Sub elements are counted for the test below but not stored, as they would
            // run into the next band or past the end. With 4 sub-bands, the second Sub of 125 Hz
            // (b = 2) goes to index 9.
            if (Subs < SubBands) {
              TSingleComplex& C = T.Filter[b * SubBands + Subs];
              // Scaled back in double precision before the range test and the narrowing. A missing
              // Re or Img leaves that part at its default.
              if (const auto A = Sub.attribute("Re")) C.Re = ToSingle(ReadNumber(A) * InverseFilterScale, A);
              if (const auto A = Sub.attribute("Img")) C.Im = ToSingle(ReadNumber(A) * InverseFilterScale, A);
            }
            ++Subs;
          }
          if (Subs != SubBands) {
            ShowMessageDlg("Error reading transducer: " + std::to_string(Place) + ".\n\r Band: \"" + std::string(DName) +
                               "\", " + std::to_string(Subs) + " SubBands were found, but " +
                               std::to_string(SubBands) + " expected!",
                           TMsgDlgType::mtError, mbOK);
            throw TAbandon{};
          }
          break;
        }
      }
      if (Array.BeamSteeredArray) {
        // Bands 1..8 of the filter are the octaves 63 to 8000 Hz.
        T.FirstBand = T.LastBand = 8;
        bool Any = false;
        for (int b = 1; b <= 8; ++b)
          if (Found[static_cast<std::size_t>(b)]) {
            if (!Any) T.FirstBand = b;
            T.LastBand = b;
            Any = true;
          }
      }
    }
  }
}

}  // namespace

// Appends the array to the document without changing the array. General values go into attributes
// of the root, which the reader takes before it visits any child: the unit and the number of
// sub-bands must be known before lengths and filters can be read.
void TArraySourceObj::XMLWriteNode(pugi::xml_document& XMLDocument) const {
  pugi::xml_node Root = XMLDocument.append_child("ArraySource");
  SetNumber(Root, "TelvoArrayVersion", VersionNumber);
  // A custom unit is written as a number and a named one by its name, which is how the reader
  // tells them apart. Metres are not written, because a file without Unit is read in metres.
  const auto Unit = SetupParameters.SelectedDimensionType;
  if (Unit == TMetricScaleType::msCustom) {
    std::string S = FloatToStrFixed(3, SetupParameters.DimmensionUnitSize);
    Root.append_attribute("Unit").set_value(S.c_str());
  } else if (Unit != TMetricScaleType::msMetres) {
    Root.append_attribute("Unit").set_value(MetricUnits[static_cast<std::size_t>(Unit)].LongName);
  }
  Root.append_attribute("Description").set_value(Description.c_str());
  SetNumber(Root, "Gain", Gain);
  SetNumber(Root, "Delay", Delay * 0.001);
  // The limit of 2 keeps the index inside the table; a larger value is written as "Absolute".
  Root.append_attribute("ArrayCoordSys").set_value(CoordSysTexts[std::min<std::size_t>(ArrayCoordSys, 2)]);
  SetLength(Root, "FarFieldDistance", FarFieldDistance);
  Root.append_attribute("FarFieldResolution").set_value(FarFieldResolution);
  Root.append_attribute("NumberOfSubBands").set_value(NumberOfSubBands);

  WritePoint(Root, "Position", AbsPosition);
  WriteOrientation(Root, Azimuth, Elevation, Rotation);
  WritePoint(Root, "CoordSysOffSet", CoordSysOffSet);
  WriteEq(Root, EQ);

  for (const TArrayTransducer& T : ArrayTransducerArray) {
    pugi::xml_node N = Root.append_child("Transducer");
    N.append_attribute("Description").set_value(T.Description.c_str());
    SetNumber(N, "Gain", T.Gain);
    N.append_attribute("Balloon").set_value(T.SourceType.c_str());
    SetNumber(N, "Delay", T.Delay * 0.001);
    SetBool(N, "InvertPhase", T.InvertPhase);
    SetBool(N, "PhaseCF2", T.PhaseCF2);
    // A part number or count of 0 is written as 1, so 0 does not survive a round trip.
    N.append_attribute("CLFPartNo").set_value(T.CLFPartNo == 0 ? 1u : T.CLFPartNo);
    N.append_attribute("CLFPartMax").set_value(T.CLFPartMax == 0 ? 1u : T.CLFPartMax);
    SetBool(N, "CLFFilter", T.CLFFilter);
    N.append_attribute("Domain").set_value(BeamSteeredArray ? "Frequency" : "FullOctave");
    WritePoint(N, "Position", T.Position);
    WriteOrientation(N, T.Azimuth, T.Elevation, T.Rotation);
    pugi::xml_node Data = N.append_child("DomainData");
    // The filter goes out for a steered array or a CLF filter, the equaliser for an array that is
    // not steered or a CLF filter. Each transducer thus has at least one of them, and
    // ReadTransducer tests the same conditions.
    if (BeamSteeredArray || T.CLFFilter) {
      for (std::size_t b = 0; b < FilterBands.size(); ++b) {
        pugi::xml_node Band = Data.append_child(("Octave_" + std::to_string(FilterBands[b])).c_str());
        for (int32_t s = 0; s < NumberOfSubBands; ++s) {
          const std::size_t i = b * static_cast<std::size_t>(NumberOfSubBands) + static_cast<std::size_t>(s);
          // A filter shorter than ten times NumberOfSubBands is filled up with zeros, so that each
          // octave holds the number of Sub elements the reader demands.
          const TSingleComplex C = i < T.Filter.size() ? T.Filter[i] : TSingleComplex{};
          pugi::xml_node Sub = Band.append_child("Sub");
          SetNumber(Sub, "Re", C.Re * FilterScale);
          SetNumber(Sub, "Img", C.Im * FilterScale);
        }
      }
    }
    if (!BeamSteeredArray || T.CLFFilter) WriteEq(Data, T.EQ);
  }
}

void TArraySourceObj::XMLWriteNodeFile(const std::string& AFileName) const {
  pugi::xml_document Doc;
  // The declaration has to be the first node of an XML document, so it is appended before the
  // array.
  pugi::xml_node Decl = Doc.append_child(pugi::node_declaration);
  Decl.append_attribute("version").set_value("1.0");
  Decl.append_attribute("encoding").set_value("UTF-8");
  XMLWriteNode(Doc);
  // pugixml reports a failed save only through its result. It becomes an exception here, while the
  // reader shows its errors in a message and returns false.
  if (!Doc.save_file(AFileName.c_str(), "  ", pugi::format_default, pugi::encoding_utf8))
    throw std::runtime_error("The array XML file could not be written: " + AFileName);
}

// Replaces this array by the one in the file. The root's attributes come first, then its children
// in document order; afterwards the closing steps make sure there is at least one transducer and
// recompute what depends on the list. A missing file, one that does not parse or one with another
// root element is turned down before the first Reset.
bool TArraySourceObj::XMLReadNodeFile(const std::string& AFileName) {
  std::error_code Ec;
  // With the error code this overload does not throw; a path that cannot be examined is reported
  // like a missing file.
  if (!std::filesystem::exists(AFileName, Ec)) {
    ShowMessageDlg("Error xml file did not exist: " + AFileName, TMsgDlgType::mtError, mbOK);
    return false;
  }
  const TKeepUserUnit KeepUnit;
  const int32_t KeepNumber = Number;
  const TActiveJobs KeepActive = Active;
  // Back to the initial values without transducers, but keeping Number and Active, which do not
  // come from the file. The list stays empty until elements are read or the closing steps add a
  // default transducer.
  auto Reset = [&] {
    InitFields();
    Number = KeepNumber;
    Active = KeepActive;
    RemoveAllTransducers();
  };
  bool Result = true;
  try {
    pugi::xml_document Doc;
    const pugi::xml_parse_result Parsed = Doc.load_file(AFileName.c_str());
    if (!Parsed) throw std::runtime_error(std::string(Parsed.description()) + " at offset " + std::to_string(Parsed.offset));
    const pugi::xml_node Root = Doc.document_element();
    if (std::string_view(Root.name()) != "ArraySource") {
      // The file is left alone, and the caller learns that it held no array.
      ShowMessageDlg("The file holds no array source: " + AFileName, TMsgDlgType::mtError, mbOK);
      Result = false;
    } else {
      // Clears the old contents first, so that whatever the file leaves out has its initial value
      // and not that of the previous array.
      Reset();
      try {
        // The version is read without effect: every version so far reads alike.
        if (const auto A = Root.attribute("TelvoArrayVersion")) (void)ReadNumber(A);
        if (const auto A = Root.attribute("Unit")) {
          if (IsNumber(A.value())) {
            // Rounded to three decimals before the limits are tested: 0.0254 becomes 0.025, 0.0006
            // becomes 0.001 and is accepted, 0.0004 becomes 0 and is refused.
            const double Size = std::nearbyint(ReadNumber(A) * 1000) * 0.001;
            if (Size < 0.001 || Size > 1) {
              ShowMessageDlg("Error reading custom unit: \"" + FloatToStrFixed(3, Size) +
                                 "\", must be a value between 0.001 and 1.",
                             TMsgDlgType::mtError, mbOK);
              throw TAbandon{};
            }
            SetupParameters.SelectedDimensionType = TMetricScaleType::msCustom;
            SetupParameters.DimmensionUnitSize = Size;
          } else {
            const std::string Name = AsciiUpperCase(TrimStr(A.value()));
            bool Found = false;
            for (std::size_t i = 0; i < 6; ++i)
              if (AsciiUpperCase(MetricUnits[i].LongName) == Name) {
                SetupParameters.SelectedDimensionType = static_cast<TMetricScaleType>(i);
                SetupParameters.DimmensionUnitSize = MetricUnits[i].Size;
                Found = true;
              }
            if (!Found) {
              ShowMessageDlg("Illegal unit type: \"" + Name + "\", must be one of the values " + UnitNamesList(),
                             TMsgDlgType::mtError, mbOK);
              // An unknown name does not stop the reading: it goes on under the unit in force
              // before, and the caller gets false.
              Result = false;
            }
          }
        } else {
          // Must be set explicitly, since the user's own unit is still in force and would
          // otherwise scale the lengths.
          SetupParameters.SelectedDimensionType = TMetricScaleType::msMetres;
          SetupParameters.DimmensionUnitSize = 1;
        }
        if (const auto A = Root.attribute("Description")) Description = A.value();
        if (const auto A = Root.attribute("Gain")) Gain = WithinSingle(ReadNumber(A), A);
        if (const auto A = Root.attribute("Delay")) Delay = ReadScaled(A, 1000);
        // Set here so that a file without the attribute is read as absolute; a text that is not in
        // the table abandons the reading.
        ArrayCoordSys = aAbsolute;
        if (const auto A = Root.attribute("ArrayCoordSys")) {
          std::size_t i = 0;
          while (i < CoordSysTexts.size() && CoordSysTexts[i] != std::string_view(A.value())) ++i;
          if (i == CoordSysTexts.size()) throw TAbandon{};
          ArrayCoordSys = static_cast<TArrayCoordSys>(i);
        }
        if (const auto A = Root.attribute("FarFieldDistance"))
          FarFieldDistance = ToSingle(UserUnitToMetres(ReadNumber(A)), A);
        if (const auto A = Root.attribute("FarFieldResolution"))
          FarFieldResolution = static_cast<int32_t>(
              ReadInteger(A, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        // Needed before the Transducer elements, which size their filters and check the total by
        // it. The lower limit of 1 keeps the default filter value 1 / sqrt(SubBands) finite.
        if (const auto A = Root.attribute("NumberOfSubBands"))
          NumberOfSubBands = static_cast<int32_t>(ReadInteger(A, 1, MaxArraySubBands));

        // Elements with other names are ignored. If Position, Orientation, CoordSysOffSet or EQ
        // occurs more than once, the later values overwrite the earlier ones.
        for (const pugi::xml_node N : Root.children()) {
          const std::string_view Name = N.name();
          if (Name == "Position") ReadPoint(N, AbsPosition);
          else if (Name == "Orientation") ReadOrientation(N, Azimuth, Elevation, Rotation);
          else if (Name == "CoordSysOffSet") ReadPoint(N, CoordSysOffSet);
          else if (Name == "EQ") ReadEq(N, EQ);
          else if (Name == "Transducer") ReadTransducer(*this, N);
        }
      } catch (const TAbandon&) {
        Reset();
      } catch (const EArrayXmlValue& E) {
        // Nothing of a file that holds such a value is kept.
        ShowMessageDlg("Error reading the array XML file: " + AFileName + "\r\n\r\n" + E.what(),
                       TMsgDlgType::mtError, mbOK);
        Reset();
        Result = false;
      }
    }
  } catch (const std::exception& E) {
    // Reached by a file that does not parse and by text that is no number, which the inner
    // handlers let through. There is no Reset here: after a parse error the old array stays, after
    // a bad number the values read so far.
    ShowMessageDlg("There was an unexpected error reading the array XML file: \r\n   " + AFileName +
                       "\r\n\r\nWindows reports following details:\r\n\r\n" + E.what(),
                   TMsgDlgType::mtError, mbOK);
    Result = false;
  }
  // Closing steps, on every way out (the unit is restored by KeepUnit).
  if (ArrayTransducerArray.empty()) ArrayTransducerArray.push_back(DefaultTransducer());
  // Follows the step that may add the default transducer, so the count is at least 1. The relative
  // coordinates come next, because AllFinite checks them too.
  NumberOfTransducers = static_cast<int32_t>(ArrayTransducerArray.size());
  InitRelativeArrayTransducerCoords();
  if (!AllFinite(*this)) {
    // Finite values whose sums or products are not, for example lengths near the largest number.
    ShowMessageDlg("Error reading the array XML file: " + AFileName +
                       "\r\n\r\nThe file holds values too large to place the array.",
                   TMsgDlgType::mtError, mbOK);
    // The closing steps have already run at this point, so after the Reset the default transducer,
    // the count and the relative coordinates must be set up again here.
    Reset();
    ArrayTransducerArray.push_back(DefaultTransducer());
    NumberOfTransducers = 1;
    InitRelativeArrayTransducerCoords();
    Result = false;
  }
  // Cleared after a failed reading as well, since the closing steps recompute the coordinates in
  // that case too.
  DrawInfoUpdated = false;
  return Result;
}

}  // namespace telvo
