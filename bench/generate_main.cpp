// tallymar_generate SHAPE ENTRIES OUT: writes a generated statement file of one of
// the shapes generateShape names (bench/generator.h).
#include <cstdio>
#include <cstdlib>

#include "generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: tallymar_generate SHAPE ENTRIES OUT (see bench/generator.h)\n", stderr);
    return 2;
  }
  if (!tallymar::bench::generateShape(argv[3], argv[1], std::atoll(argv[2]))) {
    std::fputs("unknown shape\n", stderr);
    return 2;
  }
  return 0;
}
