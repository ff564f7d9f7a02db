// The platform's scope guards: a cleanup runs however the scope ends, its own
// failure reaches the caller when nothing else is failing, and while another
// exception unwinds the scope the first failure is the one the caller sees.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "vcl/Classes.h"
#include "vclinternal/ScopeGuard.h"

using vcl_detail::TRestore;
using vcl_detail::TScopeExit;
using vcl_detail::TUpdateGuard;

TEST(ScopeGuard, TheCleanupRunsWhenTheScopeEndsEitherWay) {
  int Runs = 0;
  {
    TScopeExit Count([&Runs] { ++Runs; });
  }
  EXPECT_THROW(
      {
        TScopeExit Count([&Runs] { ++Runs; });
        throw std::runtime_error("body");
      },
      std::runtime_error);
  EXPECT_EQ(Runs, 2);
}

TEST(ScopeGuard, AFailingCleanupReachesTheCallerOfAScopeThatEndedNormally) {
  try {
    {
      TScopeExit Fail([] { throw std::runtime_error("cleanup"); });
    }
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), "cleanup");
  }
}

TEST(ScopeGuard, WhileAnotherExceptionUnwindsTheFirstFailureWins) {
  try {
    TScopeExit Fail([] { throw std::runtime_error("cleanup"); });
    throw std::runtime_error("body");
  } catch (const std::runtime_error& E) {
    EXPECT_STREQ(E.what(), "body");
  }
}

TEST(ScopeGuard, ARestoredVariableGetsItsPreviousValueBack) {
  std::string Value = "before";
  try {
    TRestore Scoped(Value, std::string("inside"));
    EXPECT_EQ(Value, "inside");
    throw std::runtime_error("body");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Value, "before");
}

TEST(ScopeGuard, AnUpdateEndsEvenWhenTheChangeFails) {
  TStringList L;
  int Changes = 0;
  L.OnChange = TNotifyEvent([&Changes](TObject*) { ++Changes; });
  EXPECT_THROW(
      {
        TUpdateGuard Update(&L);
        L.Add("a");
        EXPECT_TRUE(L.Updating());
        throw std::runtime_error("body");
      },
      std::runtime_error);
  EXPECT_FALSE(L.Updating());
  EXPECT_EQ(Changes, 1);
}
