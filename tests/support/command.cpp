/*
 * Runs a command through the shell, with its output and errors caught in a temporary directory
 * that is removed on return and on a throw.
 */
#include "support/command.h"

#include <cstdlib>
#include <stdexcept>

#include "support/files.h"

namespace kavrel::test {

std::string RunCommand(const std::string& command) {
  const TempDir directory;
  const std::string out = directory.Path("out");
  const std::string err = directory.Path("err");
  // The parentheses make the redirections cover a whole pipeline or list.
  if (std::system(("(" + command + ") </dev/null >'" + out + "' 2>'" + err + "'").c_str()) != 0) {
    throw std::runtime_error(command + " failed:\n" + ReadTextFile(err));
  }
  const Bytes output = ReadFile(out);
  return {output.begin(), output.end()};
}

}  // namespace kavrel::test
