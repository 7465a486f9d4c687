#include "tools/command_tools.h"
namespace tomel {
int RunDuplicates(const ToolIo&, const ParsedArgs&, const std::string&) { return 0; }
int RunStats(const ToolIo&, const ParsedArgs&, const std::string&) { return 0; }
}
