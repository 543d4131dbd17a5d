// tevix-run: runs a C64 program headlessly. See tevix_run.h.
#include "sim/tevix_run.h"

#include <string>
#include <vector>

#include "util/out.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tvx::sim::TevixRunMain(args, tvx::StdOut(), tvx::StdErr());
}
