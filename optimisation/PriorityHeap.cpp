/*
 * Keeps elements in an array in heap order, with Beats deciding which priority belongs nearer the
 * root. Add appends and sifts up; Delete fills the gap with the last element and lets
 * ModifyPriority choose the direction. Elements are held by pointer, so moves swap pointers, and a
 * reference from Add stays good until its element is removed. Exchange keeps Position equal to the
 * storage index, which ModifyPriority and removal by element rely on.
 */
#include "optimisation/PriorityHeap.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Exceptions.h"

namespace telvo {

// The position is copied too, through the base; the priority stays as it was when Source is not a
// float element.
void TFloatHeapElement::Assign(const THeapElement& Source) {
  THeapElement::Assign(Source);
  if (const auto* F = dynamic_cast<const TFloatHeapElement*>(&Source)) Priority = F->Priority;
}

TFloatHeapElement& TFloatHeap::Element(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("heap position " + std::to_string(Index) + " out of range");
  return *FElements[static_cast<std::size_t>(Index)];
}

// A strictly smaller priority beats under hpIncreasing, a strictly larger one under
// hpDecreasing, where a priority that is not a number beats too.
bool TFloatHeap::Beats(float A, float B) const {
  if (FOrder == THeapOrder::hpIncreasing) return A < B;
  return A > B || std::isnan(A);
}

void TFloatHeap::Exchange(int32_t A, int32_t B) {
  std::swap(FElements[static_cast<std::size_t>(A)], FElements[static_cast<std::size_t>(B)]);
  FElements[static_cast<std::size_t>(A)]->Position = A;
  FElements[static_cast<std::size_t>(B)]->Position = B;
}

int32_t TFloatHeap::SiftUp(int32_t Index) {
  while (Index > 0) {
    const int32_t Parent = (Index - 1) / 2;
    if (!Beats(Element(Index).Priority, Element(Parent).Priority)) break;
    Exchange(Index, Parent);
    Index = Parent;
  }
  return Index;
}

int32_t TFloatHeap::SiftDown(int32_t Index) {
  const bool Increasing = FOrder == THeapOrder::hpIncreasing;
  for (int32_t c = 2 * Index + 1; c < Count(); c = 2 * Index + 1) {
    // The better child must move up, or it would end below a worse sibling.
    if (c + 1 < Count()) {
      const float L = Element(c).Priority, R = Element(c + 1).Priority;
      if (Beats(R, L) || (Increasing && (std::isnan(L) || std::isnan(R)))) ++c;
    }
    const float Child = Element(c).Priority, Here = Element(Index).Priority;
    const bool NotANumber = Increasing && (std::isnan(Child) || std::isnan(Here));
    if (!NotANumber && !Beats(Child, Here)) break;
    Exchange(Index, c);
    Index = c;
  }
  return Index;
}

void TFloatHeap::SetOrder(THeapOrder Value) {
  FOrder = Value;
  // Leaves are heaps already, so the work runs from the last parent back to the root: from index 2
  // with 7 elements. An empty heap starts at -1 and does nothing.
  for (int32_t i = Count() / 2 - 1; i >= 0; --i) SiftDown(i);
}

TFloatHeapElement& TFloatHeap::Add(void* Item, float Priority) {
  FElements.push_back(std::make_unique<TFloatHeapElement>(Item, Priority));
  TFloatHeapElement& E = *FElements.back();
  E.Position = Count() - 1;
  if (Count() > 1) SiftUp(E.Position);
  return E;
}

void* TFloatHeap::Delete(int32_t Index) {
  // Read before pop_back destroys the element; on an empty heap Element throws std::out_of_range.
  void* Item = Element(Index).Item;
  const int32_t Last = Count() - 1;
  if (Index == Last) {
    FElements.pop_back();
    return Item;
  }
  Exchange(Index, Last);
  FElements.pop_back();
  // The former last element may come from another branch, so it may have to rise as well as sink.
  ModifyPriority(Element(Index));
  return Item;
}

int32_t TFloatHeap::ModifyPriority(TFloatHeapElement& E, float NewPriority) {
  E.Priority = NewPriority;
  return ModifyPriority(E);
}

int32_t TFloatHeap::ModifyPriority(TFloatHeapElement& E) {
  const int32_t i = E.Position;
  if (i > 0 && Beats(E.Priority, Element((i - 1) / 2).Priority)) return SiftUp(i);
  return SiftDown(i);
}

// Depth first, left before right; a subtree is entered only when the sought priority does not
// beat its root's, since below it lie only equal or worse priorities.
int32_t TFloatHeap::Search(int32_t At, const void* Item, bool WithItem, float Priority) const {
  if (At >= Count()) return -1;
  const TFloatHeapElement& E = Element(At);
  if (E.Priority == Priority && (!WithItem || E.Item == Item)) return At;
  if (Beats(Priority, E.Priority)) return -1;
  const int32_t Left = Search(2 * At + 1, Item, WithItem, Priority);
  return Left >= 0 ? Left : Search(2 * At + 2, Item, WithItem, Priority);
}

int32_t TFloatHeap::IndexOf(const void* Item, float Priority) const { return Search(0, Item, true, Priority); }

int32_t TFloatHeap::IndexOf(float Priority) const { return Search(0, nullptr, false, Priority); }

void TFloatHeap::Assign(const TFloatHeap& Source) {
  if (&Source == this) return;
  Clear();
  FOrder = Source.FOrder;
  // Copying in storage order keeps the copied positions right without sifting; both heaps then
  // point to the same items.
  for (const auto& E : Source.FElements) FElements.push_back(std::make_unique<TFloatHeapElement>(*E));
}

void* TFloatPriorityQueue::Peek() const {
  if (Count() == 0) throw Exception("Queue is empty");
  return GetItem(0);
}

}  // namespace telvo
