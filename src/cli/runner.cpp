#include "cli/runner.hpp"

namespace vorlane {

int runMain(int, char**) { return 0; }

}  // namespace vorlane
