#pragma once
// The measured rooms of the BRAS benchmark (Aspöck et al., 2020, DOI 10.14279/depositonce-6726.3,
// CC BY-SA 4.0) as Telvo rooms, for the end-to-end checks, the benchmarks and the shipped
// seminar room: the OBJ model becomes a statement file (".Par", one surface per face, one layer
// per material), the fitted third-octave materials a room material library (".Li8") and a
// material file (".Mat", octave values the mean of the three third octaves), the scene's
// loudspeakers and microphones the source and receiver lists (".PcS", ".PcR"), one job per
// loudspeaker (".PcJ"), its air and response length the room set-up (".Pck"), and the parameters
// of its measured responses the jobs' measured-data files (".MeasuredEx" + job number). The
// data's attribution and licence are written beside the room.
//
// The input is a room folder laid out as those in bench/bras/data: scene.yaml and the files it
// names (one OBJ model, materials/fitted/*.csv), and measured.json when there is one.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo::bras {

// The data folder of the source tree (CR2, CR1_DoorAngle1, CR1_DoorAngle3 and README.md).
std::string DefaultDataFolder();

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

// Reads a room folder's scene.yaml. False, with Error naming the file and what is wrong (the
// line and column for a YAML fault).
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

// A face that the room cannot take as a wall: two neighbouring corners that the geometry reader
// takes for one (closer than its tolerance on every axis), or corners that lie within that
// tolerance of one line (no area to speak of: twice the area over the longest edge, the height
// of a triangle, is below the tolerance).
bool IsDegenerateFace(const TObjModel& Model, const TObjModel::TFace& Face);
// Removes the degenerate faces; returns how many went.
int32_t DropDegenerateFaces(TObjModel& Model);

// What a conversion made.
struct TBrasConversion {
  int32_t Faces = 0;         // the surfaces of the room
  int32_t DroppedFaces = 0;  // degenerate faces of the model left out
};

// Writes the room of SceneFolder as OutFolder/RoomName.* (the folder is made when missing),
// with the README.md of the scene folder or of its parent beside it as RoomName.README.txt.
// No room may be assigned meanwhile; RoomBaseName is left as it was. False with Error saying
// what failed.
bool ConvertBrasRoom(const std::string& SceneFolder, const std::string& OutFolder,
                     const std::string& RoomName, TBrasConversion& Conversion, std::string& Error);

}  // namespace telvo::bras
