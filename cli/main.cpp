#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
  std::set_terminate(tessary::cli::end_unexpected_failure);
  return tessary::cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
