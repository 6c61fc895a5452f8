// KVLODER: the control program.  Checks its command line and partner
// files, then runs the current accessor, reads the launch request it left,
// runs the chosen program from its own directory and reports its return
// code, again and again until the quit token.
#include <cstdio>

#include "common/console.h"
#include "loader/kvloder.h"

int main(int argc, char** argv) {
  // Nothing runs on a terminal that cannot show the screens.
  if (const std::string why = kv::console_cannot_draw(argc > 0 ? argv[0] : "KVLODER"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  kv::LoaderRun run;
  if (!kv::cmd_line_chk(argc, argv, run) || !kv::partner_chk()) return 0;
  kv::SavedConsole user;
  kv::console_save(user);
  for (;;) {
    switch (kv::accs_pass(run)) {
      case kv::AccsPass::NextAccessor: break;
      case kv::AccsPass::UserProgram: kv::user_prg_pass(run); break;
      case kv::AccsPass::Quit: user.restore(); return 0;
      case kv::AccsPass::Stop: return 0;
    }
  }
}
