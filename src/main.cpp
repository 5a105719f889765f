// The executable's entry point.

#include "src/lib.h"

int main() { varnel::program_entry(); }
