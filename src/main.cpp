// The program's entry: reads the command line, makes a host, runs the game, writes the dumps.
#include "cli/runner.hpp"

int main(int argc, char** argv) { return vorlane::runMain(argc, argv); }
