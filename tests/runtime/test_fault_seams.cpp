// The platform's fault seams under a whole report with charts: a full disk,
// no memory for a picture, a window handle that cannot be made. Each failure
// reaches the caller of Print as its own exception, leaves no PDF, and once
// the seam is switched back the same report prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "ScratchDir.h"
#include "ToolRun.h"
#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Controls.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcldb/SQLite.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

const fs::path SalesCharts = fs::path(REPCHART_SOURCE_DIR) / "examples/reports/sales_charts.dfm";
const fs::path SalesDb = fs::path(REPCHART_BINARY_DIR) / "examples/sales.db";

enum class TSeam { FileWrites, PictureMemory, WindowHandles };

enum class TOutput { Pdf, Screen };

struct TSeamCase {
  const char* Name;
  TSeam Seam;
  TOutput Output;
  std::string Message;
  // The exception class the caller must see.
  std::function<bool(const std::exception&)> IsExpected;
};
void PrintTo(const TSeamCase& C, std::ostream* Out) { *Out << C.Name; }

template <class E>
bool Is(const std::exception& X) {
  return dynamic_cast<const E*>(&X) != nullptr;
}

// Breaks one seam while it lives, then puts the previous function back.
class TBrokenSeam {
 public:
  explicit TBrokenSeam(TSeam Seam) : FSeam(Seam) {
    switch (Seam) {
      case TSeam::FileWrites:
        // Some blocks reach the disk, then it is full.
        FOldWriter = SetFileBlockWriter([this](std::FILE* File, const void* Data, std::size_t Size) {
          FWritten += Size;
          if (FWritten > 4096) throw EWriteError("No space left on device");
          std::fwrite(Data, 1, Size, File);
        });
        break;
      case TSeam::PictureMemory:
        FOldAllocator =
            SetPixelAllocator([](std::size_t) { return std::unique_ptr<std::uint8_t[]>(); });
        break;
      case TSeam::WindowHandles:
        FOldHandles = SetCreateHandleSeam([](const TWinControl*) { return false; });
        break;
    }
  }
  ~TBrokenSeam() {
    switch (FSeam) {
      case TSeam::FileWrites: SetFileBlockWriter(FOldWriter); break;
      case TSeam::PictureMemory: SetPixelAllocator(FOldAllocator); break;
      case TSeam::WindowHandles: SetCreateHandleSeam(FOldHandles); break;
    }
  }
  TBrokenSeam(const TBrokenSeam&) = delete;
  TBrokenSeam& operator=(const TBrokenSeam&) = delete;

 private:
  TSeam FSeam;
  std::size_t FWritten = 0;
  TFileBlockWriter FOldWriter;
  TPixelAllocator FOldAllocator;
  TCreateHandleSeam FOldHandles;
};

class FaultSeams : public testing::TestWithParam<TSeamCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(SalesDb)) << SalesDb;
    RegisterClass(TQRChart::ClassInfo());
  }
  // The sales report with charts, read and opened as vynreport does.
  TOwned<TComponent> LoadReport() {
    TReadOptions Options;
    Options.KeepUnboundMethods = true;
    TOwned<TComponent> Root = ReadComponentFileAs(SalesCharts, TForm::ClassInfo(), nullptr, Options);
    auto* Connection = dynamic_cast<TSQLiteConnection*>(Root->FindComponent("Connection"));
    Connection->SetDatabaseName(SalesDb.string());
    for (const char* Query : {"RegionQuery", "MonthQuery", "ShareQuery"})
      dynamic_cast<TSQLiteQuery*>(Root->FindComponent(Query))->Open();
    return Root;
  }
  // Prints the report to a PDF, or draws the form as the screen shows it.
  fs::path Produce(TOutput Output) {
    TOwned<TComponent> Root = LoadReport();
    if (Output == TOutput::Pdf) {
      dynamic_cast<TQuickRep*>(Root->FindComponent("SalesReport"))->Print(Dir / "sales.pdf");
      return Dir / "sales.pdf";
    }
    auto* Form = dynamic_cast<TForm*>(Root.get());
    Form->SetBounds(0, 0, 820, 1160);
    Form->SaveToPng(Dir / "screen.png");
    return Dir / "screen.png";
  }

  const repchart_test::TScratchDir Scratch;
  const fs::path Dir = Scratch.Path();
};

TEST_P(FaultSeams, FailureReachesTheCallerAndTheSwitchComesBack) {
  const TSeamCase& C = GetParam();
  {
    TBrokenSeam Broken(C.Seam);
    try {
      Produce(C.Output);
      ADD_FAILURE() << "done with the seam broken";
    } catch (const std::exception& E) {
      EXPECT_TRUE(C.IsExpected(E)) << "wrong exception class " << typeid(E).name() << ": "
                                   << E.what();
      EXPECT_THAT(E.what(), HasSubstr(C.Message));
    }
  }
  EXPECT_TRUE(fs::is_empty(Dir)) << "a file was left behind";

  const fs::path Done = Produce(C.Output);
  if (C.Output == TOutput::Pdf) {
    EXPECT_EQ(PdfPageCount(Done), 3);
  } else {
    EXPECT_GT(fs::file_size(Done), 1000u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seams, FaultSeams,
    testing::Values(TSeamCase{"FullDiskWhilePrinting", TSeam::FileWrites, TOutput::Pdf,
                              "No space left on device", Is<EFCreateError>},
                    TSeamCase{"FullDiskWhileDrawing", TSeam::FileWrites, TOutput::Screen,
                              "No space left on device", Is<EFCreateError>},
                    TSeamCase{"NoMemoryForPicturesWhilePrinting", TSeam::PictureMemory, TOutput::Pdf,
                              "bitmap", Is<EOutOfMemory>},
                    TSeamCase{"NoMemoryForPicturesWhileDrawing", TSeam::PictureMemory,
                              TOutput::Screen, "bitmap", Is<EOutOfMemory>},
                    TSeamCase{"NoWindowHandlesWhileDrawing", TSeam::WindowHandles, TOutput::Screen,
                              "Error creating window handle for SalesChartsForm (TForm)",
                              Is<EOSError>}),
    [](const testing::TestParamInfo<TSeamCase>& I) { return std::string(I.param.Name); });

}  // namespace
