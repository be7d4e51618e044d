#pragma once
// Binary heaps over items the heap does not own, with single-precision priorities, and a
// priority queue on top. Every element knows its position, so that it can be removed or given a
// new priority without a search. The genetic algorithm's elitist selection reads its individuals
// by position in the storage (heap order, not sorted order).

#include <cstdint>
#include <memory>
#include <vector>

namespace telvo {

enum class THeapOrder { hpIncreasing, hpDecreasing };

class THeapElement {
 public:
  explicit THeapElement(void* AItem = nullptr) : Item(AItem) {}
  virtual ~THeapElement() = default;
  virtual std::unique_ptr<THeapElement> Clone() const { return std::make_unique<THeapElement>(*this); }
  virtual void Clear() { Item = nullptr; }
  virtual void Assign(const THeapElement& Source) {
    Item = Source.Item;
    Position = Source.Position;
  }

  void* Item = nullptr;
  int32_t Position = 0;
};

class TFloatHeapElement : public THeapElement {
 public:
  static constexpr float Lowest = -3.4028235e38f;
  explicit TFloatHeapElement(void* AItem = nullptr, float APriority = Lowest)
      : THeapElement(AItem), Priority(APriority) {}
  std::unique_ptr<THeapElement> Clone() const override { return std::make_unique<TFloatHeapElement>(*this); }
  void Clear() override { Clear(Lowest); }
  void Clear(float APriority) {
    Item = nullptr;
    Priority = APriority;
  }
  void Assign(const THeapElement& Source) override;

  float Priority;
};

// The heap of float priorities: position 0 is the root, the children of i at 2i + 1 and 2i + 2.
class TFloatHeap {
 public:
  virtual ~TFloatHeap() = default;

  int32_t Count() const { return static_cast<int32_t>(FElements.size()); }
  // The item at storage position Index; std::out_of_range outside the storage.
  void* GetItem(int32_t Index) const { return Element(Index).Item; }
  TFloatHeapElement& Element(int32_t Index) const;
  THeapOrder Order() const { return FOrder; }
  // A non-empty heap is rearranged into heap order for the new order.
  void SetOrder(THeapOrder Value);

  TFloatHeapElement& Add(void* Item) { return Add(Item, TFloatHeapElement::Lowest); }
  TFloatHeapElement& Add(void* Item, float Priority);
  void Clear() { FElements.clear(); }
  // Removes the element at Index and returns its item.
  void* Delete(int32_t Index);
  void* Delete(const TFloatHeapElement& E) { return Delete(E.Position); }
  int32_t IndexOf(const TFloatHeapElement& E) const { return E.Position; }
  // The position of the element holding Item with Priority, or -1.
  int32_t IndexOf(const void* Item, float Priority) const;
  int32_t IndexOf(float Priority) const;
  // Found only when its priority is 0.
  int32_t IndexOf(const void* Item) const { return IndexOf(Item, 0.0f); }
  int32_t ModifyPriority(TFloatHeapElement& E, float NewPriority);
  // After the element's priority was changed from outside.
  int32_t ModifyPriority(TFloatHeapElement& E);
  void Assign(const TFloatHeap& Source);

 protected:
  bool Beats(float A, float B) const;
  int32_t SiftUp(int32_t Index);
  int32_t SiftDown(int32_t Index);

 private:
  void Exchange(int32_t A, int32_t B);
  int32_t Search(int32_t At, const void* Item, bool WithItem, float Priority) const;

  THeapOrder FOrder = THeapOrder::hpIncreasing;
  std::vector<std::unique_ptr<TFloatHeapElement>> FElements;
};

class TFloatPriorityQueue : public TFloatHeap {
 public:
  TFloatHeapElement& Push(void* Value, float Priority) { return Add(Value, Priority); }
  void* Pop() { return Delete(0); }
  // The root's item; "Queue is empty" when there is none.
  void* Peek() const;
};

}  // namespace telvo
