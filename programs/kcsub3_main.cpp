// KCSUB3.EXE: sub-accessor 3.
#include "menu/menu.h"

int main(int argc, char** argv) { return kv::accessor_main(argc, argv, kv::kSub3Accessor); }
