#pragma once
// A private user data folder for tests that make parameter definition sets, so that the program
// default file they read or write is the test's own.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "parameters/ParameterDefinitions.h"
#include "testsupport/TestSupport.h"

namespace telvo {

class DefinitionsFixture : public ::testing::Test {
 protected:
  testing::TTempFolder Temp{"telvo-pce"};
  testing::TEnvScope DataHome{"XDG_DATA_HOME", Temp / "data"};

  // A set on the room file Name in the temporary folder (made with the built-in set when
  // missing).
  std::unique_ptr<TTelvoParametersDefinitions> Make(TParamParserState State,
                                                    const std::string& Name = "Room.PcE") {
    return std::make_unique<TTelvoParametersDefinitions>(State, Temp / Name);
  }
};

}  // namespace telvo
