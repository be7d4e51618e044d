#pragma once
// The built Plangate library, loaded by dlopen for one test as its callers load it.

#include <dlfcn.h>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"

namespace telvo::testing {

class TPlangateTestLibrary {
 public:
  TPlangateTestLibrary() : Handle(dlopen(PLANGATE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
    if (Handle)
      Invoke = reinterpret_cast<TPlangateInvokeDxfReader>(dlsym(Handle, "PlangateInvokeDxfReader"));
  }
  ~TPlangateTestLibrary() {
    if (Handle) dlclose(Handle);
  }
  TPlangateTestLibrary(const TPlangateTestLibrary&) = delete;
  TPlangateTestLibrary& operator=(const TPlangateTestLibrary&) = delete;

  void* const Handle;
  TPlangateInvokeDxfReader Invoke = nullptr;
};

}  // namespace telvo::testing
