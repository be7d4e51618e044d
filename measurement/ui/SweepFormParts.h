#pragma once
// What the two files of the sweep measurement window share.

#include "core/ui/DropDownComboBox.h"

namespace telvo::sweepform {

constexpr int SliderScale = 100;  // slider units per dB

// A device list that reads the devices again each time it drops down, so that a device plugged
// in since shows up.
using TDeviceComboBox = TDropDownComboBox;

}  // namespace telvo::sweepform
