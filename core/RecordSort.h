#pragma once
// Sorting of an array of fixed-size records in place, by a comparison of two records.

#include <functional>

namespace telvo {

// Returns <0, 0 or >0 as the first record sorts before, with or after the second.
using TRecordCompare = std::function<int(const void*, const void*)>;

// Sorts the records First..Last ascending by Compare. Record i lies at
// Base + (i - BaseIndex) * ElemSize. Returns false, leaving the records alone, when ElemSize <= 0,
// Last < First or Compare is empty. Not stable.
bool QuickSortRecords(void* Base, int BaseIndex, int ElemSize, const TRecordCompare& Compare, int Last,
                      int First);

}  // namespace telvo
