// Runs a program of the tests' own (a shell script, a tool) to its end.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Starts args[0] (looked up in PATH) with the rest as its arguments and the tests' environment,
// and waits for it. Its exit status; -1 when it could not be started or did not exit.
int RunProcess(const std::vector<std::string>& args);

}  // namespace testsupport
