// KCSUB1.EXE: sub-accessor 1.
#include "menu/menu.h"

int main(int argc, char** argv) { return kv::accessor_main(argc, argv, kv::kSub1Accessor); }
