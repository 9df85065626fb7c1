#pragma once
// The save fixture check: runs every fixture under tests/save_fixtures/
// through the project's migrators and defaults and prints one PASS or FAIL
// line per fixture and a summary.
#include <ostream>
#include <string>

#include "save/save_manifest.h"

namespace game::save {

// Prints to `out`; returns the exit status: 0 when nothing failed or there
// was nothing to check, 1 otherwise. `migrators` (may be null when the
// manifest lists none) compiles the migrator scripts.
int run_save_fixture_check(const std::string& project_root, SectionMigratorLoader* migrators,
                           std::ostream& out, const SaveFileReader& reader = plain_file_reader());

}  // namespace game::save
