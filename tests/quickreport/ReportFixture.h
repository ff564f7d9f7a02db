// A report on a form, built in code, with printables that record where the
// report asks them to print.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "quickreport/QRCtrls.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Forms.h"

// The message of the Exception that F throws, "(no error)" when it throws none.
inline std::string MessageOf(const std::function<void()>& F) {
  // Exception and its descendants become text; a throw of another type passes through to the
  // caller.
  try {
    F();
  } catch (const Exception& E) {
    return E.Message();
  }
  return "(no error)";
}

struct TPrintCall {
  int Page;
  std::string Band;
  int OfsX;
  int OfsY;
  int Record;
  TRect PaperRect;
  friend bool operator==(const TPrintCall&, const TPrintCall&) = default;
};

// PaperRect is not written, so two calls that differ only there compare unequal but print alike.
inline std::ostream& operator<<(std::ostream& S, const TPrintCall& C) {
  return S << "{page " << C.Page << ", " << C.Band << " at " << C.OfsX << "," << C.OfsY << ", record "
           << C.Record << "}";
}

// Records every Print call with the page it lands on.
class TRecordingPrintable : public TQRPrintable {
 public:
  // Log is kept by reference and must outlive this object.
  TRecordingPrintable(TComponent* AOwner, std::vector<TPrintCall>& Log)
      : TQRPrintable(AOwner), FLog(Log) {}
  void Print(int OfsX, int OfsY) override {
    TQuickRep* Report = ParentReport();
    // Logged before the base class prints, so the entry stands even if that throws. The printable
    // must already sit on a parent inside a report, as both pointers are used unchecked.
    FLog.push_back({QRPrinter()->PageNumber(), Parent()->Name(), OfsX, OfsY, Report->RecordNumber(),
                    PrinterRect(OfsX, OfsY)});
    TQRPrintable::Print(OfsX, OfsY);
  }

 private:
  std::vector<TPrintCall>& FLog;
};

class ReportFixture : public testing::Test {
 protected:
  ReportFixture() : Form(MakeOwned<TForm>(nullptr)) {
    Form->SetBounds(0, 0, 900, 1200);
    // The form owns the report, as it does the bands, labels and recorders made below, so none of
    // them is deleted by hand.
    Report = new TQuickRep(Form.get());
    Report->SetName("Report");
    Report->SetParent(Form.get());
  }
  // Members die in reverse order, which would destroy Log before Form. Resetting Form here frees
  // the recorders while the log they refer to still exists.
  ~ReportFixture() override { Form.reset(); }

  TQRBand* AddBand(const std::string& Name, TQRBandType Type, long double Height) {
    auto* Band = new TQRBand(Form.get());
    Band->SetName(Name);
    Band->SetBandType(Type);
    Band->Size()->SetHeight(Height);
    Band->SetParent(Report);
    return Band;
  }

  // Entries carry the band's name, not the recorder's, so two recorders on one band differ only by
  // their positions.
  TRecordingPrintable* AddRecorder(TQRBand* Band, long double Height = 5) {
    auto* P = new TRecordingPrintable(Form.get(), Log);
    P->SetParent(Band);
    P->Size()->SetTop(0);
    P->Size()->SetLeft(0);
    P->Size()->SetWidth(20);
    P->Size()->SetHeight(Height);
    return P;
  }

  TQRLabel* AddLabel(TQRBand* Band, const std::string& Name, const std::string& Caption,
                     long double Left, long double Top) {
    auto* L = new TQRLabel(Form.get());
    L->SetName(Name);
    L->SetParent(Band);
    L->SetAutoSize(false);  // the size below, whatever the caption
    L->SetCaption(Caption);
    L->Size()->SetLeft(Left);
    L->Size()->SetTop(Top);
    L->Size()->SetWidth(60);
    L->Size()->SetHeight(6);
    return L;
  }

  // Feeds Count detail records through OnNeedData (rewound before each pass).
  void FeedRecords(int Count) {
    Remaining = std::make_shared<int>(0);
    auto R = Remaining;
    // Both handlers share ownership of the counter. It is 0 until this one fills it, so a pass
    // that skipped BeforePrint would get no records.
    Report->BeforePrint = TQRReportBeforePrintEvent([R, Count](TQuickRep*, bool&) { *R = Count; });
    Report->OnNeedData = TQROnNeedDataEvent([R](TObject*, bool& More) {
      // With Count 2 the calls answer true (1 left), true (0 left), then false; further calls stay
      // false because the counter stops at 0.
      More = *R > 0;
      if (More) --*R;
    });
  }

  std::filesystem::path PdfPath() const { return Dir / "out.pdf"; }

  TOwned<TForm> Form;
  TQuickRep* Report;
  std::vector<TPrintCall> Log;
  const repchart_test::TScratchDir Scratch;
  // Initialised from Scratch, so it has to be declared after it.
  const std::filesystem::path Dir = Scratch.Path();
  std::shared_ptr<int> Remaining;
};
