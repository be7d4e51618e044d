#pragma once
// Small acoustic routines shared by the calculation, result and dialog code.

namespace telvo {

// Fills AWeightingTable, CWeightingTable and AWeightingFactors for bands 1..8.
void InitWeightingTables();

}  // namespace telvo
