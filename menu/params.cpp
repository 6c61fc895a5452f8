// The running accessor's parameter set and its menu state.
#include "menu/menu.h"

namespace kv {

namespace {
const AccessorParams* current = nullptr;
}

const AccessorParams& params() { return *current; }
void set_params(const AccessorParams& p) { current = &p; }

MenuState menu;

}  // namespace kv
