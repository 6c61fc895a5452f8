// Placeholder until the editor lands.
#include "editor/editor.h"

namespace kv {

void Accs_Edit(char**, char*) {}

}  // namespace kv
