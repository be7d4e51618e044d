// Meshes of .STL, .OBJ, .PLY and .3DS files through Assimp: every triangle becomes a raw face on
// the layer of its material's name, its vertices as the file gives them, in the caller's units.

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <iterator>
#include <string>

#include "cadreader/PlyLayout.h"
#include "cadreader/ReadDxf.h"
#include "core/MessageDlg.h"

namespace telvo::cadreader {

namespace {

std::string MaterialName(const aiScene& S, const aiMesh& M) {
  if (M.mMaterialIndex >= S.mNumMaterials) return DefaultMeshMaterialName;
  aiString Name;
  if (S.mMaterials[M.mMaterialIndex]->Get(AI_MATKEY_NAME, Name) != AI_SUCCESS || Name.length == 0)
    return DefaultMeshMaterialName;
  return Name.C_Str();
}

}  // namespace

bool TReadDxf::ReadMeshFile() {
  ScaleFactor = customScaleFactor;
  const int Kind = GetDxfFileTypeIndex(Opt.DxfFileName);
  // Assimp sizes its arrays by the counts of a PLY file and loops for ever on some damaged
  // headers: the file's layout is checked against its bytes first.
  if (Kind == 6) {
    std::string Problem;
    {
      std::ifstream In(Opt.DxfFileName, std::ios::binary);
      const std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
      Problem = PlyLayoutProblem(Bytes);
    }
    if (!Problem.empty()) {
      ShowMessageDlg("The file " + Opt.DxfFileName + " could not be read:\r\n" + Problem,
                     TMsgDlgType::mtError, mbOK);
      SetCanceled();
      return false;
    }
  }
  Assimp::Importer Importer;
  // Identical vertices stay as they are (the corner list merges them). Polygons are cut into
  // triangles here: Assimp's own step asserts on the faces of damaged files.
  const aiScene* Scene = Importer.ReadFile(Opt.DxfFileName, aiProcess_ValidateDataStructure);
  if (Scene == nullptr || (Scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
    std::string Why = Importer.GetErrorString();
    ShowMessageDlg("The file " + Opt.DxfFileName + " could not be read" +
                       (Why.empty() ? std::string(".") : ":\r\n" + Why),
                   TMsgDlgType::mtError, mbOK);
    SetCanceled();
    return false;
  }
  SendStatusString("Creating Surface model for Telvo", 0);
  // A .3DS model arrives centred on all three axes.
  TDxfPt3D Centre{0, 0, 0};
  if (Kind == 4) {
    TDxfPt3D Lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                std::numeric_limits<double>::max()};
    TDxfPt3D Hi = Lo * -1;
    bool Any = false;
    for (unsigned M = 0; M < Scene->mNumMeshes; ++M) {
      const aiMesh& Mesh = *Scene->mMeshes[M];
      for (unsigned V = 0; V < Mesh.mNumVertices; ++V) {
        const aiVector3D& P = Mesh.mVertices[V];
        Lo = {std::min(Lo.x, double(P.x)), std::min(Lo.y, double(P.y)), std::min(Lo.z, double(P.z))};
        Hi = {std::max(Hi.x, double(P.x)), std::max(Hi.y, double(P.y)), std::max(Hi.z, double(P.z))};
        Any = true;
      }
    }
    if (Any) Centre = (Lo + Hi) * 0.5;
  }
  for (unsigned M = 0; M < Scene->mNumMeshes && !Canceled(); ++M) {
    const aiMesh& Mesh = *Scene->mMeshes[M];
    const std::string Layer = MaterialName(*Scene, Mesh);
    TCoordinatesArray Tri(3);
    auto Vertex = [&Mesh, &Centre](unsigned I, TDxfPt3D& Out) {
      if (I >= Mesh.mNumVertices) return false;
      const aiVector3D& P = Mesh.mVertices[I];
      Out = TDxfPt3D{P.x, P.y, P.z} - Centre;
      return std::isfinite(Out.x) && std::isfinite(Out.y) && std::isfinite(Out.z);
    };
    for (unsigned F = 0; F < Mesh.mNumFaces; ++F) {
      const aiFace& Face = Mesh.mFaces[F];
      if (Face.mIndices == nullptr) continue;
      // A polygon is cut into a fan of triangles around its first corner; points and lines
      // have no area.
      for (unsigned K = 1; K + 1 < Face.mNumIndices; ++K)
        if (Vertex(Face.mIndices[0], Tri[0]) && Vertex(Face.mIndices[K], Tri[1]) &&
            Vertex(Face.mIndices[K + 1], Tri[2]))
          AddRawFaceFromList(Tri, Layer, true);
    }
  }
  return !Canceled();
}

}  // namespace telvo::cadreader
