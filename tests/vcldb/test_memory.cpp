// Iterating a query keeps memory flat however many records it has.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "TestDatabase.h"
#include "vcldb/DB.h"
#include "vcldb/SQLite.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VCLDB_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VCLDB_TEST_ASAN 1
#endif
#ifdef VCLDB_TEST_ASAN
// The sanitizer's allocator counts what it hands out; mallinfo2 sees nothing.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace vcldb_test;

namespace {

// Bytes the process has allocated on the heap right now.
std::size_t HeapInUse() {
#ifdef VCLDB_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 Info = mallinfo2();
  return Info.uordblks + Info.hblkhd;
#endif
}

class MemoryTest : public TDatabaseFixture {
 protected:
  void SetUp() override { Build("CREATE TABLE unused(a);"); }

  // Walks Count generated records of three fields, reading each, and answers
  // the peak heap growth over the heap before the query opened.
  std::size_t PeakGrowth(int Count) {
    Query->SQL()->SetText(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < :count) "
        "SELECT x AS id, x * 0.25 AS amount, 'Region ' || (x % 7) AS region FROM c");
    Query->ParamByName("count")->SetAsInteger(Count);
    const std::size_t Before = HeapInUse();
    std::size_t Peak = Before;
    Query->Open();
    TField* Id = Query->FieldByName("id");
    TField* Amount = Query->FieldByName("amount");
    TField* Region = Query->FieldByName("region");
    double Sum = 0;
    std::size_t Length = 0;
    std::int64_t Rows = 0;
    for (; !Query->Eof(); Query->Next()) {
      Sum += Amount->AsFloat() + static_cast<double>(Id->AsLargeInt());
      Length += Region->AsString().size();
      if (++Rows % 1000 == 0) Peak = std::max(Peak, HeapInUse());
    }
    Peak = std::max(Peak, HeapInUse());
    EXPECT_EQ(Rows, Count);
    EXPECT_GT(Sum, 0);
    EXPECT_GT(Length, 0u);
    Query->Close();
    return Peak - Before;
  }
};

TEST_F(MemoryTest, AMillionRecordsNeedNoMoreHeapThanAThousand) {
  PeakGrowth(1000);  // warm up SQLite's caches and the allocator
  const std::size_t Thousand = PeakGrowth(1000);
  const std::size_t Million = PeakGrowth(1000000);
  RecordProperty("PeakGrowthThousand", std::to_string(Thousand));
  RecordProperty("PeakGrowthMillion", std::to_string(Million));
  // Within 10 %, with a page (4 KiB) of slack for the allocator's rounding.
  EXPECT_LE(Million, Thousand + Thousand / 10 + 4096)
      << "thousand: " << Thousand << " bytes, million: " << Million << " bytes";
}

}  // namespace
