#pragma once
// What the two files of the sweep measurement window share.

namespace telvo::sweepform {

constexpr int SliderScale = 100;  // slider units per dB

}  // namespace telvo::sweepform
