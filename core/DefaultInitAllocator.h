#pragma once
// An allocator that leaves the elements of a vector it sizes as they are instead of filling them
// with zeros: for a large vector that is written whole at once (on many threads), so that its
// pages are first touched there.

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace telvo {

template <class T>
struct TDefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  TDefaultInitAllocator() = default;
  template <class U>
  explicit TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* P) noexcept(noexcept(U())) {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... A>
  void construct(U* P, A&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<A>(Args)...);
  }
};

// Samples filled whole once they are sized.
using TSampleBank = std::vector<double, TDefaultInitAllocator<double>>;

}  // namespace telvo
