// A report form with one band, built in code, to put chart hosts on.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Forms.h"
#include "vynchart/VynSeries.h"

class HostFixture : public testing::Test {
 protected:
  HostFixture() : Form(MakeOwned<TForm>(nullptr)) {
    Form->SetName("ReportForm");
    Form->SetBounds(0, 0, 900, 700);
    Report = new TQuickRep(Form.get());
    Report->SetName("Report");
    Report->SetParent(Form.get());
    Band = new TQRBand(Form.get());
    Band->SetName("Detail");
    Band->SetBandType(rbDetail);
    Band->Size()->SetHeight(80);
    Band->SetParent(Report);
  }

  // A host on the band with a client area of Width x Height pixels at the
  // report's present zoom.
  template <class THost = TQRChart>
  THost* AddHost(int Width = 350, int Height = 200) {
    auto* Host = new THost(Form.get());
    Host->SetParent(Band);
    Host->SetBounds(0, 0, Width, Height);
    return Host;
  }

  TOwned<TForm> Form;
  TQuickRep* Report;
  TQRBand* Band;
};

// Restores the handle seam when a test ends.
class HandleSeamGuard {
 public:
  explicit HandleSeamGuard(TCreateHandleSeam Seam) : FOld(SetCreateHandleSeam(std::move(Seam))) {}
  ~HandleSeamGuard() { SetCreateHandleSeam(FOld); }

 private:
  TCreateHandleSeam FOld;
};
