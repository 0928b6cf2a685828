// flash.filters of SWF 8 as script objects.
#include "script/Vm.h"

namespace script {

void InstallFilterBuiltins(TVm&) {}

}  // namespace script
