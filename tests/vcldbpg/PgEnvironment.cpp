// One throw-away server for the whole test program: started before the
// first test, stopped and removed after the last, also when tests fail.
#include <gtest/gtest.h>

#include "PgServer.h"

namespace {

class TPgEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    try {
      repchart_test::PgServerSlot() = new repchart_test::TPgServer;
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();  // every test then fails on PgServer()
    }
  }
  void TearDown() override {
    delete repchart_test::PgServerSlot();
    repchart_test::PgServerSlot() = nullptr;
  }
};

[[maybe_unused]] testing::Environment* const Environment =
    testing::AddGlobalTestEnvironment(new TPgEnvironment);

}  // namespace
