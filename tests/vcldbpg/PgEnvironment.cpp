// One throw-away server for the whole test program.
#include "PgServer.h"

namespace {
[[maybe_unused]] testing::Environment* const Environment =
    testing::AddGlobalTestEnvironment(new repchart_test::TPgEnvironment);
}  // namespace
