#pragma once
// T_3DReflCoverage: the 3-D view of reflector coverage. With a calculation (Init) it shows the
// landing points of one source's coverage file as crosses in the colour of the reflector that sent
// them, optionally with the ray paths, the reflectors as filled polygons, the source and the
// legend; without (InitShowReflectors) only the room and the given reflectors. What is drawn comes
// from TReflCoverageModel (views/ReflCoverageModel.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "views/ReflCoverageModel.h"
#include "views/ui/SouRec3DWidget.h"

namespace telvo {

class T_3DReflCoverage : public T_3DSourceAbstract {
  Q_OBJECT

 public:
  explicit T_3DReflCoverage(QWidget* Parent = nullptr);

  // After a calculation (or none): the coverage file of the model's source is shown.
  void ShowCoverage(bool EqualNameForSameSurfaces);
  // Reflectors only (internal wall numbers), or the bare room without a list.
  void InitShowReflectors(const std::optional<std::vector<int32_t>>& Walls);
  void EqualColoursForSameSurfaceName(bool EqualName);
  void UnSelectItemToPaint() { FItemToPaint = -1; }

  TReflCoverageModel& Model() { return FModel; }
  bool Initialized() const { return FInitialized; }
  bool DoCalculations() const { return FDoCalculations; }
  TDrawRays DrawRays() const { return FDrawRays; }
  void SetDrawRays(TDrawRays Value);
  bool UseLayerColours() const { return FUseLayerColours; }
  void SetUseLayerColours(bool Value);
  int32_t ItemToPaint() const { return FItemToPaint; }
  void SetItemToPaint(int32_t Value);
  int32_t PenWidth() const { return FPenWidth; }
  void SetPenWidth(int32_t Value);

  void Draw(QPainter& Canvas) override;

 private:
  QColor ReflectorColour(int32_t i) const;
  void DrawReflectors(QPainter& Canvas);
  void DrawHits(QPainter& Canvas);
  void DrawSource(QPainter& Canvas);
  void DrawLegend(QPainter& Canvas);

  TReflCoverageModel FModel;
  bool FInitialized = false;
  bool FDoCalculations = false;
  bool FShowReflectors = false;
  TDrawRays FDrawRays = TDrawRays::drDont;
  bool FUseLayerColours = false;
  int32_t FItemToPaint = -1;
  int32_t FPenWidth = 2;
};

}  // namespace telvo
