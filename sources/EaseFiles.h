#pragma once
// The loudspeaker pair of the EASE program: balloons in the .lob, sensitivities in the .spk of
// the same base name. The pair is turned into a CF2 balloon table and read as one.

#include <cstdint>
#include <string>
#include <vector>

#include "sources/DirectivityFiles.h"

namespace telvo {

inline constexpr int32_t EaseMeridians = 72;
inline constexpr int32_t EasePoints = 37;
inline constexpr int32_t EaseValuesPerBalloon = EaseMeridians * EasePoints;  // 2664
// Balloon k is the third-octave band 6 + k of a CF2 table, which has 30 bands.
inline constexpr int32_t EaseFirstTableBand = 6;
inline constexpr int32_t EaseMaxBalloons = 30 - EaseFirstTableBand;

struct TBalloonData {
  float sensitivity = 0;
  float Q = 0;
  float efficiency = 0;
  float maxPower = 0;
  float impedance = 0;
  // [meridian 72][point 37], hundredths of a decibel of attenuation.
  std::vector<int32_t> directivityData;
};

struct TEaseDirectivityData {
  int32_t version = 0;  // VA + VB of the .lob
  int32_t balloonsNo = 0;
  bool isOk = false;  // the .lob's flag is 1
  std::string ModelName;
  std::string ModelDescription;
  std::string ManufacturerName;
  std::vector<TBalloonData> BalloonData;
};

// Reads the balloons of a .lob. False with a text when it is short or its balloon count is
// not 1 .. EaseMaxBalloons.
bool ReadEaseLob(const std::string& LobName, TEaseDirectivityData& Data, std::string& Error);
// Reads the sensitivities (and, in the older layout, the other values) of the .spk into the
// balloons already read. False, with every sensitivity 0, when the file cannot be made out.
bool ReadEaseSpk(const std::string& SpkName, TEaseDirectivityData& Data);
// Both files; SensitivityOK tells whether the .spk gave its values. False only when the .lob
// itself cannot be read.
bool ReadEasePair(const std::string& LobName, TEaseDirectivityData& Data, bool& SensitivityOK,
                  std::string& Error);
// The CF2 table the pair stands for: bands 6 .. balloons + 5, the meridians turned to the
// table's counting, and both poles made one value per band.
void EaseToBalloonTable(const TEaseDirectivityData& Data, TBalloonTable& Table);

}  // namespace telvo
