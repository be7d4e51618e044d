#pragma once
// The binaural filter export asks its attenuation through the number dialog.

#include "auralisation/BinauralExport.h"

class QWidget;

namespace telvo {

// The attenuation question of the binaural filter export, asked through the dialog: the caption
// is the question, the lower limit as given, the proposal the start value; the value is taken as
// entered.
TAskAttenuation AskAttenuationByDialog(QWidget* Parent);

}  // namespace telvo
