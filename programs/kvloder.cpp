// KVLODER: the control program.  Checks its command line and partner
// files, then runs the current accessor, reads the launch request it left,
// runs the chosen program from its own directory and reports its return
// code, again and again until the quit token.
#include "loader/kvloder.h"

int main(int argc, char** argv) {
  kv::LoaderRun run;
  // Every path ends with 0 but one: a home that another loader has.
  if (!kv::cmd_line_chk(argc, argv, run)) return run.exit_status;
  if (!kv::partner_chk()) return 0;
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
