// STUB: replaced by the settings file.
#include "keywords/settings_file.h"
namespace tomel {
void LoadSettings(RunState&, const std::string&) {}
void SaveSettings(RunState&, const std::string&) {}
}  // namespace tomel
