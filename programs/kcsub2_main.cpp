// KCSUB2.EXE: sub-accessor 2.
#include "menu/menu.h"

int main(int argc, char** argv) { return kv::accessor_main(argc, argv, kv::kSub2Accessor); }
