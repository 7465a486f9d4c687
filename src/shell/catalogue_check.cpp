/*
 * Both functions return status 3 at once, whatever the arguments.
 */
#include "shell/command_tools.h"
namespace tomel {
int RunCheck(const ToolIo&, const ParsedArgs&, const std::string&) { return 3; }
int RunSearch(const ToolIo&, const ParsedArgs&, const std::string&) { return 3; }
}
