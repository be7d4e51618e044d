#include "core/ProgramSetup.h"

namespace telvo {

TSetupParameters SetupParameters;

}  // namespace telvo
