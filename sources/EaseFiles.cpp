/*
 * Reads a loudspeaker's .lob and .spk files and turns them into a CF2 balloon table. The .lob
 * comes first, since it sets the version and the number of balloons by which the .spk is then
 * read. Both are walked with a cursor that remembers a failed read, so a run of reads can be
 * checked once at its end. A .spk that cannot be read costs only the sensitivities, which become
 * 0, while a bad .lob fails the whole pair.
 */
#include "sources/EaseFiles.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/TextCodec.h"

namespace telvo {

namespace {

// A reader that walks forward through a file and stops for good at the first read past its end.
class TCursor {
 public:
  explicit TCursor(TByteView In) : FIn(In) {}
  bool Ok() const { return FOk; }
  size_t Pos() const { return FPos; }
  void Skip(size_t N) {
    if (Need(N)) FPos += N;
  }
  // Seeking to the very end is allowed; the next read then fails. A valid seek does not clear an
  // earlier failure.
  void Seek(size_t At) {
    if (At <= FIn.Size())
      FPos = At;
    else
      FOk = false;
  }
  int16_t I16() { return Need(2) ? Take(FIn.I16(FPos), 2) : int16_t{0}; }
  int32_t I32() { return Need(4) ? Take(FIn.I32(FPos), 4) : 0; }
  float F32() { return Need(4) ? Take(FIn.F32(FPos), 4) : 0.0f; }
  // A fixed field of Size one-byte characters (up to the first zero), or, Counted, an Int16
  // count and that many characters.
  std::string Text(bool Counted, size_t Size) {
    if (Counted) {
      const int16_t N = I16();
      // A negative count marks the file as broken; the Need below then fails and gives an empty
      // text.
      if (N < 0) FOk = false;
      Size = N > 0 ? static_cast<size_t>(N) : 0;
    }
    if (!Need(Size)) return {};
    std::string S(reinterpret_cast<const char*>(FIn.Data() + FPos), Size);
    FPos += Size;
    // The position has already moved past the whole field, so a 16-byte field holding "ABC" and
    // zeros yields "ABC" and still uses up 16 bytes.
    S.resize(std::strlen(S.c_str()));
    return platform::Cp1252ToUtf8(S);
  }

 private:
  bool Need(size_t N) {
    if (FOk && !FIn.Fits(FPos, N)) FOk = false;
    return FOk;
  }
  template <typename T>
  T Take(T V, size_t N) {
    FPos += N;
    return V;
  }
  TByteView FIn;
  size_t FPos = 0;
  bool FOk = true;
};

// Steps 1 to 5, shared by both files: VA, the flag and VB.
void ReadVersion(TCursor& C, int32_t& Version, int16_t& Flag) {
  C.Skip(4);
  const int16_t VA = C.I16();
  Flag = C.I16();
  C.Skip(4);
  const int16_t VB = C.I16();
  Version = VA + VB;
}

void ClearSensitivities(TEaseDirectivityData& Data) {
  for (TBalloonData& B : Data.BalloonData) B.sensitivity = 0;
}

// Sensitivities of a .spk that belongs to a version-4 .lob: found behind the occurrences of the
// model name near the end of the file.
bool ReadVersion4Sensitivities(TByteView In, TEaseDirectivityData& Data) {
  const size_t S = In.Size();
  if (S > 32767 || S < 306) return false;
  const TByteView Tail = In.From(S - 306);
  std::string Name;
  // Each candidate is a count word whose text ends at byte 50 of the tail, 256 bytes before the
  // end of the file, and the shortest is tried first. A count of 5 is sought at I = 43, with its
  // text in bytes 45 to 49.
  for (size_t I = 48; I-- > 0;)
    if (Tail.I16(I) == static_cast<int16_t>(48 - I)) {
      Name.assign(reinterpret_cast<const char*>(Tail.Data() + I + 2), 48 - I);
      break;
    }
  auto SingleAt = [&](int64_t At, float& V) {
    if (At < 0 || !In.Fits(static_cast<size_t>(At), 4)) return false;
    V = In.F32(static_cast<size_t>(At));
    return true;
  };
  const size_t N = Data.BalloonData.size();
  if (Name.empty()) {
    // With no name found, the records have a fixed length of 494 bytes, and 21 of them end 256
    // bytes before the end of the file: 21 * 494 + 256 = 10630. The sensitivity is 8 bytes into
    // each.
    for (size_t K = 0; K < N; ++K)
      if (!SingleAt(static_cast<int64_t>(S) - 10630 + 494 * static_cast<int64_t>(K) + 8,
                    Data.BalloonData[K].sensitivity))
        return false;
    return true;
  }
  const std::string_view Hay(reinterpret_cast<const char*>(In.Data()), S - 256);
  std::vector<int64_t> P;
  // The search may collect a 29th hit, so that more than 28 occurrences are told apart from
  // exactly 28 and refused.
  for (size_t From = 1; P.size() <= 28;) {
    const size_t Found = Hay.find(Name, From);
    if (Found == std::string_view::npos) break;
    P.push_back(static_cast<int64_t>(Found));
    From = Found + Name.size() + 1;
  }
  if ((P.size() != 21 && P.size() != 28) || N < 21) return false;
  const int64_t L = static_cast<int64_t>(Name.size());
  const size_t J = P.size() == 21 ? 1 : 4;
  std::vector<float> Values(P.size());
  for (size_t K = 0; K < P.size(); ++K) {
    // A record starts where the previous name ends. The first has no name before it, so its start
    // is worked back from P[0] by the length of a later record: with L = 5, P[0] = 1000 and P[1] =
    // 1499 that is 1499 - 1005 = 494, and the value lies at 1000 - 494 + 8 = 514.
    const int64_t At = K == 0 ? P[0] - (P[J] - (P[J - 1] + L)) + 8 : P[K - 1] + L + 8;
    if (!SingleAt(At, Values[K])) return false;
  }
  // With 28 values, the first of each four serves three balloons: K = 0 to 2 take value 0, K = 3
  // to 5 value 4, K = 18 to 20 value 24.
  for (size_t K = 0; K < 21; ++K)
    Data.BalloonData[K].sensitivity = P.size() == 21 ? Values[K] : Values[4 * (K / 3)];
  return true;
}

}  // namespace

bool ReadEaseLob(const std::string& LobName, TEaseDirectivityData& Data, std::string& Error) {
  Data = {};
  std::vector<uint8_t> Bytes;
  if (!LoadDirectivityBytes(LobName, Bytes, Error)) return false;
  TCursor C{TByteView(Bytes)};
  int16_t Flag = 0;
  ReadVersion(C, Data.version, Flag);
  Data.isOk = Flag == 1;
  C.Skip(4);
  Data.balloonsNo = C.I32();
  // A short file reads as 0 balloons, so the count is judged only while the cursor is good;
  // otherwise the message about the early end applies. The limit also bounds the allocation below.
  if (C.Ok() && (Data.balloonsNo < 1 || Data.balloonsNo > EaseMaxBalloons)) {
    Error = "The loudspeaker file " + LobName + " gives " + std::to_string(Data.balloonsNo) +
            " balloons; 1 to " + std::to_string(EaseMaxBalloons) + " can be read.";
    return false;
  }
  const bool Counted = Data.version == 4;
  C.Skip(8);
  Data.ModelName = C.Text(Counted, 16);
  C.Skip(20 + 2 * 2664);
  Data.BalloonData.resize(C.Ok() ? static_cast<size_t>(Data.balloonsNo) : 0);
  for (TBalloonData& B : Data.BalloonData) {
    C.Text(Counted, 16);
    C.Skip(20);
    B.directivityData.resize(EaseValuesPerBalloon);
    for (int32_t& V : B.directivityData) V = C.I16();
    if (!C.Ok()) break;
  }
  if (!C.Ok()) {
    Error = "The loudspeaker file " + LobName + " ends before its balloons do (" +
            std::to_string(Bytes.size()) + " bytes).";
    Data.BalloonData.clear();
    return false;
  }
  return true;
}

bool ReadEaseSpk(const std::string& SpkName, TEaseDirectivityData& Data) {
  std::vector<uint8_t> Bytes;
  std::string Error;
  bool Ok = LoadDirectivityBytes(SpkName, Bytes, Error);
  // Data must come from ReadEaseLob: its version picks the way and its balloons set how many
  // records are read. This branch fills in the sensitivities alone.
  if (Ok && Data.version == 4) {
    Ok = ReadVersion4Sensitivities(TByteView(Bytes), Data);
  } else if (Ok) {
    TCursor C{TByteView(Bytes)};
    int32_t Version = 0;
    int16_t Flag = 0;
    ReadVersion(C, Version, Flag);
    const bool Counted = Version == 4;
    C.Skip(16);
    const std::string Model = C.Text(Counted, 16);
    Data.ManufacturerName = C.Text(Counted, 20);
    C.Skip(4);
    const int16_t N = C.I16();
    if (Counted)
      C.Skip(N > 0 ? 4 * static_cast<size_t>(N) : 0);
    else
      C.Seek(130);
    Data.ModelDescription = C.Text(Counted, 50);
    C.Skip(8);
    for (TBalloonData& B : Data.BalloonData) {
      C.F32();  // the first sensitivity; the repeated one below is the one in use
      B.Q = C.F32();
      const float Sensitivity = C.F32();
      B.efficiency = C.F32();
      B.maxPower = C.F32();
      B.impedance = C.F32();
      C.Skip(28 + 432 + 8);
      if (Counted) C.Text(true, 0);
      if (!C.Ok()) break;
      B.sensitivity = Sensitivity;
    }
    Ok = C.Ok();
    // The model name from the .lob wins; the one here only fills an empty name.
    if (Ok && Data.ModelName.empty()) Data.ModelName = Model;
  }
  if (!Ok) ClearSensitivities(Data);
  return Ok;
}

bool ReadEasePair(const std::string& LobName, TEaseDirectivityData& Data, bool& SensitivityOK,
                  std::string& Error) {
  SensitivityOK = false;
  if (!ReadEaseLob(LobName, Data, Error)) return false;
  SensitivityOK = ReadEaseSpk(WithExtension(LobName, ".spk"), Data);
  return true;
}

void EaseToBalloonTable(const TEaseDirectivityData& Data, TBalloonTable& Table) {
  Table = {};
  Table.TypeCode = CF2TypeCode;
  Table.Shape = CF2Shape;
  const size_t Bands = static_cast<size_t>(CF2Shape.Bands);
  Table.Voltage.assign(Bands, 0);
  Table.Sensitivity.assign(Bands, 0);
  Table.Impedance.assign(Bands, 0);
  Table.Levels.assign(CF2Shape.BalloonSize() / 4, 0);
  const int32_t N = static_cast<int32_t>(
      std::min<size_t>(Data.BalloonData.size(), static_cast<size_t>(EaseMaxBalloons)));
  // With no balloons LastBand falls one below FirstBand, so InRange is false for every band.
  Table.FirstBand = EaseFirstTableBand;
  Table.LastBand = N + EaseFirstTableBand - 1;
  // The strides must agree with the 72 meridians and 37 points of the CF2 shape, or Level would
  // read other cells.
  auto LevelAt = [&](int32_t T, int32_t M, int32_t P) -> float& {
    return Table.Levels[(static_cast<size_t>(T) * EaseMeridians + static_cast<size_t>(M)) *
                            EasePoints +
                        static_cast<size_t>(P)];
  };
  for (int32_t K = 0; K < N; ++K) {
    const TBalloonData& B = Data.BalloonData[static_cast<size_t>(K)];
    const int32_t T = EaseFirstTableBand + K;
    Table.Sensitivity[static_cast<size_t>(T)] = B.sensitivity;
    Table.Impedance[static_cast<size_t>(T)] = B.impedance;
    if (B.directivityData.size() != static_cast<size_t>(EaseValuesPerBalloon)) continue;
    for (int32_t J = 0; J < EaseMeridians; ++J) {
      // The meridians run the other way round, with an offset of 18: J = 18 takes M = 0 and J = 19
      // the last meridian. EaseMeridians is added because % keeps the minus sign.
      const int32_t M = ((18 - J) % EaseMeridians + EaseMeridians) % EaseMeridians;
      for (int32_t P = 0; P < EasePoints; ++P)
        LevelAt(T, J, P) =
            -0.01f * static_cast<float>(B.directivityData[static_cast<size_t>(M * EasePoints + P)]);
    }
  }
  // Every meridian passes through both poles: one value each.
  for (int32_t T = 0; T < CF2Shape.Bands; ++T)
    for (const int32_t P : {0, EasePoints - 1}) {
      // The mean is taken over the dB values, and the sum is complete before any is replaced:
      // equal shares of -10 and -12 give -11 on every meridian.
      double Sum = 0;
      for (int32_t J = 0; J < EaseMeridians; ++J) Sum += LevelAt(T, J, P);
      for (int32_t J = 0; J < EaseMeridians; ++J)
        LevelAt(T, J, P) = static_cast<float>(Sum / EaseMeridians);
    }
}

}  // namespace telvo
