#pragma once
// An extended view of T(30) and SPL (rows 0 and 1 of its records) with one visible cross
// parameter, for tests that fill or read view records by caption.

#include <memory>
#include <string>

#include "parameters/BuiltInParameters.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/tests/DefinitionsFixture.h"

namespace telvo {

class LevelViewFixture : public DefinitionsFixture {
 protected:
  // CrossName is the parameter name ("STI_Male" shows as "STI(Male)").
  void MakeView(const std::string& CrossName) {
    Defs = Make(TParamParserState::ppsViewExtended);
    TRoomAcouParameter T30, SPL;
    T30.ParameterType = TParameterType::ptT30;
    T30.Name = "T_30";
    SPL.ParameterType = TParameterType::ptSPL;
    SPL.Name = "SPL";
    T30.VisualPar.Visible = SPL.VisualPar.Visible = true;
    TRoomAcouCrossParameter Cross;
    Cross.CrossParameterType = TCrossParameterType::cptSTI;
    Cross.Name = CrossName;
    Cross.VisualPar.Visible = true;
    Defs->RoomAcouParameterArray = {T30, SPL};
    Defs->RoomAcouCrossParameterArray = {Cross};
    Defs->RoomAcouBooleanParameterArray = DefaultBooleanParameters();
    View = std::make_unique<TViewParameterSet>(*Defs);
  }

  std::unique_ptr<TTelvoParametersDefinitions> Defs;
  std::unique_ptr<TViewParameterSet> View;
};

}  // namespace telvo
