/*
 * Hands the command line to RunCli and exits with its result.
 */
#include "cli/cli.h"

int main(int argc, char** argv) { return veltor::RunCli(argc, argv); }
