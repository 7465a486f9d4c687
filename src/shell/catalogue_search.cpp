/*
 * Returns the fixed status 3 without using its arguments.
 */
#include "shell/command_tools.h"
namespace tomel {
int RunSearch(const ToolIo&, const ParsedArgs&, const std::string&) { return 3; }
}
