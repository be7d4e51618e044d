#pragma once
// The measured seminar room CR2 of the BRAS benchmark (Aspöck et al., 2020,
// DOI 10.14279/depositonce-6726.3, CC BY-SA 4.0) as a Telvo room, for the end-to-end checks and
// the benchmarks: the OBJ model becomes a statement file (".Par", one surface per face, one
// layer per material), the fitted third-octave materials a room material library (".Li8") and
// a material file (".Mat", octave values the mean of the three third octaves), the scene's
// loudspeakers and microphones the source and receiver lists (".PcS", ".PcR"), and its air the
// room set-up (".Pck"). The data's attribution and licence are written beside the room.
//
// The input is the copy of the data in bench/bras/data (scene.yaml and the files it names).

#include <map>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo::bras {

// The data folder of the source tree.
std::string DefaultDataFolder();

// A small reader for what scene.yaml uses: block maps by indentation, block sequences of "- "
// items, flow maps "{k: v, ...}" and flow sequences "[a, b]", plain or quoted scalars and "#"
// comments. Anything else is refused with a message naming the line.
struct TYamlNode {
  enum TKind { Scalar, Map, Sequence } Kind = Scalar;
  std::string Value;
  std::vector<std::pair<std::string, TYamlNode>> Items;  // a map's keys in file order
  std::vector<TYamlNode> Elements;

  // The map entry Key; nullptr when absent or when this is no map.
  const TYamlNode* Find(const std::string& Key) const;
};
bool ParseYaml(const std::string& Text, TYamlNode& Root, std::string& Error);

struct TBrasPoint {
  std::string Name;
  TPt3D Position;  // metres
};

struct TBrasMaterial {
  std::string Name;
  TSFreqArr Absorption{};  // octave bands 63 .. 8000 Hz
  float Scattering = 0;    // the mid-frequency value: the mean of the 500 Hz and 1 kHz octaves
};

struct TBrasScene {
  std::string Name;
  std::string GeometryFile;  // relative to the scene's folder
  std::vector<std::pair<std::string, std::string>> MaterialFiles;  // name, file
  float Temperature = 20;       // degrees C
  float RelativeHumidity = 50;  // %
  float ImpulseResponseLength = 0;  // s, 0 when the scene gives none
  std::vector<TBrasPoint> Sources, Listeners;
};

// Reads scene.yaml of the room's folder (DataFolder/CR2).
bool ReadBrasScene(const std::string& SceneFile, TBrasScene& Scene, std::string& Error);
// One fitted material file: third-octave centres, absorption, scattering (three lines).
bool ReadBrasMaterial(const std::string& CsvFile, TBrasMaterial& Material, std::string& Error);

struct TObjModel {
  std::vector<TPt3D> Vertices;
  struct TFace {
    std::vector<int32_t> Corners;  // 1-based vertex numbers
    std::string Material;
  };
  std::vector<TFace> Faces;
};
bool ReadObjModel(const std::string& ObjFile, TObjModel& Model, std::string& Error);

// Writes the room as OutFolder/RoomName.* (the folder is made when missing). No room may be
// assigned meanwhile; RoomBaseName is left as it was. False with Error saying what failed.
bool ConvertBrasRoom(const std::string& DataFolder, const std::string& OutFolder,
                     const std::string& RoomName, std::string& Error);

}  // namespace telvo::bras
