/*
 * Hands the arguments after the program name to run() and turns an exception that escapes it into
 * a message and the failure status.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "boxtool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return ordavo::boxtool::run(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "ordavo-box: " << e.what() << '\n';
    return ordavo::boxtool::kExitFailure;
  }
}
