// A C++ "hello", built with the program's flags: the least a C++ program's start costs, beside
// which the program's own start (tessary --version) is timed.
#include <iostream>

int main() { std::cout << "hello\n"; }
