// KORVAN1.EXE: the main accessor, with its clock and the accessor editor.
#include "editor/editor.h"
#include "menu/menu.h"

int main(int argc, char** argv) {
  return kv::accessor_main(argc, argv, kv::kMainAccessor, &kv::Accs_Edit);
}
