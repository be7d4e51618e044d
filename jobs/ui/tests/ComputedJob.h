#pragma once
// A computed single-point job for the point-response window's tests: job 1 of the run room
// (both sources, point receiver 1) traced and calculated with a response of ResponseMs, in bins of
// ResolutionMs when it is given.

#include <gtest/gtest.h>

#include <atomic>

#include "calc/trace/SourceTracing.h"
#include "jobs/point/PointResponse.h"
#include "jobs/run/tests/JobRunRoom.h"
#include "room/RoomSetupRecord.h"

namespace telvo::testing {

class TComputedJob : public TRunRoom {
 public:
  explicit TComputedJob(int32_t ResponseMs = 300, float ResolutionMs = 0) {
    RoomSetup->ImpulseResponseLength = ResponseMs;
    if (ResolutionMs > 0) RoomSetup->ImpulseResponseResolution = ResolutionMs;
    TTracingRun Trace({}, 2);
    EXPECT_TRUE(Trace.TraceSourcesForListOfJobs({1})) << Trace.ErrorText();
    TPointRespObject::TJob J;
    TResponseOutcome O;
    EXPECT_TRUE(TPointRespObject::PrepareJob(1, 1, 0, J, O)) << O.Text;
    const std::atomic<bool> Quit{false};
    O = TPointRespObject::Calculate(J, &Quit);
    EXPECT_TRUE(O.Derived()) << O.Text;
  }
};

}  // namespace telvo::testing
