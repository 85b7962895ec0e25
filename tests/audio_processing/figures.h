// Shows a measured figure in the test's log on its way to an assertion.
#pragma once

#include <cstdio>
#include <string>

namespace kavrel::test {

inline double Figure(const std::string& name, double value) {
  std::printf("  %s: %.1f\n", name.c_str(), value);
  return value;
}

}  // namespace kavrel::test
