// The whole program behind main: the command line, the host it asks for, the run, and the dumps at its end.
#pragma once

namespace vorlane {

int runMain(int argc, char** argv);

}  // namespace vorlane
