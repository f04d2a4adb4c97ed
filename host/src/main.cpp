/*
 * Passes the process arguments to program_entry and returns its result as exit code.
 */
#include "lib/program_entry.h"

int main(int argc, char** argv) { return qm::host::program_entry(argc, argv); }
