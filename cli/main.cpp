/*
 * Passes the arguments after the program name to run, keeping standard output in memory until
 * finish_output gets it with the run's status.
 */
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/standard_output.h"

int main(int argc, char** argv) {
  // Installed before the run, so an escaping exception ends through it.
  std::set_terminate(tessary::cli::end_unexpected_failure);
  std::ostringstream out;
  const int status =
      tessary::cli::run(std::vector<std::string>(argv + 1, argv + argc), out, std::cerr);
  return tessary::cli::finish_output(out.view(), status, std::cerr);
}
