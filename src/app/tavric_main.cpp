/*
 * Passes the arguments to game::tavric_main and returns its result as the exit code.
 */
#include "app/startup/startup.h"

int main(int argc, char** argv) { return game::tavric_main(argc, argv); }
