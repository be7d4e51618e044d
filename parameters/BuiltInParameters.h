#pragma once
// The factory definition of the room-acoustics parameters (the energy intervals, the predefined
// frequency, wide-band and boolean parameters with their formulas and display settings), and the
// defaults that a parameter of each type starts with. Init of the definition classes builds the
// set from here.

#include <string>

#include "parameters/ParameterDefinitions.h"

namespace telvo {

// Fill one record with the defaults of a type: name, formula, unit, description, arrays zeroed,
// display settings. Also used when the user changes a parameter's type; the colour scale is reset,
// except for ptLj, which keeps the scale the record has.
void SetFrequencyParameterDefaults(TRoomAcouParameter& Parameter, TParameterType ParameterType);
void SetCrossParameterDefaults(TRoomAcouCrossParameter& Parameter,
                               TCrossParameterType CrossParameterType);

// Append the predefined parameter Member (a fresh record with its type's defaults, then the
// member's own name, formula, unit, description and display settings). Members of the other
// list are ignored.
void AddPredefinedFrequencyParameter(TRoomAcouParameterArray& List, TPredefinedParams Member);
void AddPredefinedCrossParameter(TRoomAcouCrossParameterArray& List, TPredefinedParams Member);

// The energy intervals that every set starts with.
void SetDefaultEnergyIntervals(std::array<TEnergyArray, EnergyTypeCount>& Energy);
// The three boolean parameters of every set.
TRoomAcouBooleanParameterArray DefaultBooleanParameters();

}  // namespace telvo
