// Runs an outside judge such as sox, tshark or GStreamer. Linux only.
#pragma once

#include <string>

namespace kavrel::test {

/// Runs a shell command and returns its standard output. Throws, with what the command wrote to
/// standard error, unless it exits with 0.
std::string RunCommand(const std::string& command);

}  // namespace kavrel::test
