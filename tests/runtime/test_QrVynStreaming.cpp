// How a host and its inner chart are stored in a form file and read back.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "vcl/Filer.h"

namespace {

// An application's report form that publishes the handler its host names.
class TSalesReportForm : public TForm {
  VCL_DECLARE_CLASS(TSalesReportForm, TForm)
 public:
  using TForm::TForm;
  // Reached by name through the published method table, so its signature has to match the OnPrint
  // event.
  void ChartPrint(TQRChart*, TRect& PaperRect, TRect&) { PaperRect.Left += 10; }
};

std::string WriteText(TComponent* Root) { return WriteComponentBytes(Root, sofText); }

// The lines of Text from the line that opens `object Name` to its `end`.
std::string ObjectBlock(const std::string& Text, const std::string& Name) {
  // The colon ends the name, so a longer name that begins with Name does not match.
  const std::size_t Start = Text.find("object " + Name + ":");
  if (Start == std::string::npos) return {};
  // Counts the spaces before `object`: with the newline at 99 and Start at 106 the indent is 6. On
  // the first line rfind returns npos, and the unsigned subtraction wraps round to 0.
  const std::size_t Indent = Start - Text.rfind('\n', Start) - 1;
  // Nested objects close with a deeper indent, so the newline plus the exact number of spaces
  // picks this object's own `end`.
  const std::string End = "\n" + std::string(Indent, ' ') + "end\n";
  return Text.substr(Start, Text.find(End, Start) + End.size() - Start);
}

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

}  // namespace

// Publishes the handler under the name that a form file writes after `OnPrint =`, so that reading
// can bind it.
VCL_IMPLEMENT_CLASS(TSalesReportForm) {
  Published.Method("ChartPrint", &TSalesReportForm::ChartPrint);
}

class HostStreaming : public HostFixture {
 protected:
  // The reader creates objects from class names in the text, so both classes are registered before
  // a test reads one. Setting the title also makes the inner chart, so each test starts with a
  // host that has one.
  HostStreaming() {
    RegisterClasses({TQRChart::ClassInfo(), TSalesReportForm::ClassInfo()});
    Host = AddHost();
    Host->SetName("SalesChart");
    Host->Chart()->Title()->Lines()->SetText("Stored title");
  }
  TQRChart* Host;
};

TEST_F(HostStreaming, ADefaultHostStoresNeitherMethodNorChartButItsChartAsAChildObject) {
  const std::string Text = WriteText(Form.get());
  const std::string HostBlock = ObjectBlock(Text, "SalesChart");
  ASSERT_FALSE(HostBlock.empty()) << Text;
  EXPECT_FALSE(Has(HostBlock, "VynPrintMethod")) << HostBlock;
  EXPECT_FALSE(Has(HostBlock, "Chart =")) << HostBlock;
  EXPECT_FALSE(Has(HostBlock, "OnPrint")) << HostBlock;

  // Searching inside the host's block proves that the chart is nested in the host rather than
  // stored beside it.
  const std::string ChartBlock = ObjectBlock(HostBlock, "QRDBChart1");
  ASSERT_FALSE(ChartBlock.empty()) << HostBlock;
  EXPECT_TRUE(Has(ChartBlock, "object QRDBChart1: TQRDBChart")) << ChartBlock;
  EXPECT_TRUE(Has(ChartBlock, "'Stored title'")) << ChartBlock;
  // The constructor's colour and bevel are the published defaults.
  EXPECT_FALSE(Has(ChartBlock, "Color =")) << ChartBlock;
  EXPECT_FALSE(Has(ChartBlock, "BevelOuter")) << ChartBlock;
}

TEST_F(HostStreaming, ABitmapHostStoresItsMethodAndAHandlerByName) {
  SetEnumProp(Host, "VynPrintMethod", "qtmBitmap");
  // Code is an empty lambda, so the name written to the file can come from Name alone.
  TMethod Handler;
  Handler.Name = "ChartPrint";
  Handler.Data = Form.get();
  Handler.Code = std::function<void(TQRChart*, TRect&, TRect&)>([](TQRChart*, TRect&, TRect&) {});
  SetMethodProp(Host, "OnPrint", Handler);

  const std::string HostBlock = ObjectBlock(WriteText(Form.get()), "SalesChart");
  EXPECT_TRUE(Has(HostBlock, "VynPrintMethod = qtmBitmap")) << HostBlock;
  EXPECT_TRUE(Has(HostBlock, "OnPrint = ChartPrint")) << HostBlock;
}

TEST_F(HostStreaming, ReadingAStoredHostLeavesExactlyTheStoredChart) {
  Form->SetName("SalesReport");
  std::string Text = WriteText(Form.get());
  // Stored by the application's form class, whose handler the host names.
  Text.replace(Text.find(": TForm"), 7, ": TSalesReportForm");
  const std::string ChartHeader = "        object QRDBChart1: TQRDBChart\n";
  // Replacing zero characters inserts the line. It goes before the child object because an
  // object's properties precede its children in a form file.
  Text.replace(Text.find(ChartHeader), 0, "        OnPrint = ChartPrint\n");

  TOwned<TComponent> Root = ReadComponentBytes(Text, "sales.dfm");
  auto* Read = As<TQRChart>(Root->FindComponent("SalesChart"));
  ASSERT_NE(Read, nullptr);
  // Checked before Chart() is called, since that would make a chart if reading had left none.
  ASSERT_EQ(Read->ControlCount(), 1);
  EXPECT_EQ(Read->Chart()->Title()->Lines()->Text(), "Stored title\n");
  // The form owns the chart although the host is its parent, so the chart is found among the
  // form's components.
  EXPECT_EQ(Read->Chart()->Owner(), Root.get());
  EXPECT_TRUE(Read->OnPrint().Assigned());
  EXPECT_EQ(Read->OnPrint().MethodName(), "ChartPrint");

  // ControlCount covers the host's children; this count also finds a surplus chart that the form
  // owns but the host no longer holds.
  int Charts = 0;
  for (int I = 0; I < Root->ComponentCount(); ++I)
    Charts += Is<TQRDBChart>(Root->Components(I)) ? 1 : 0;
  EXPECT_EQ(Charts, 1);

  // Text includes the two edits made above, so the class name and the handler have to survive the
  // round trip too.
  EXPECT_EQ(WriteText(Root.get()), Text) << "the form reads back as it was written";
}

TEST_F(HostStreaming, ReadingIntoAHostThatHasAChartReplacesIt) {
  // The existing host made its chart on first use; the stored one takes its place.
  TQRDBChart* Before = Host->Chart();
  // The stored chart has the same name, so the old one has to give way for the two not to clash.
  ASSERT_EQ(Before->Name(), "QRDBChart1");
  // `inherited` addresses a component that is already on the form by its name, while the chart
  // comes as `object` and is created anew.
  const std::string Stored =
      "inherited ReportForm: TForm\n"
      "  inherited Report: TQuickRep\n"
      "    inherited Detail: TQRBand\n"
      "      inherited SalesChart: TQRChart\n"
      "        VynPrintMethod = qtmBitmap\n"
      "        object QRDBChart1: TQRDBChart\n"
      "          Title.Lines.Strings = (\n"
      "            'From the file')\n"
      "        end\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n";
  ReadComponentBytes(Stored, Form.get(), "inherited.dfm");
  ASSERT_EQ(Host->ControlCount(), 1);
  EXPECT_EQ(Host->VynPrintMethod(), qtmBitmap);
  EXPECT_EQ(Host->Chart()->Title()->Lines()->Text(), "From the file\n");
  // One chart on the whole form means that the replaced one is gone, not just detached from its
  // host.
  int Charts = 0;
  for (int I = 0; I < Form->ComponentCount(); ++I)
    Charts += Is<TQRDBChart>(Form->Components(I)) ? 1 : 0;
  EXPECT_EQ(Charts, 1);
}

TEST_F(HostStreaming, AStoredHostWithoutChartGetsOneOnFirstUse) {
  const std::string Stored =
      "object Bare: TForm\n"
      "  object Lonely: TQRChart\n"
      "    Width = 300\n"
      "  end\n"
      "end\n";
  TOwned<TComponent> Root = ReadComponentBytes(Stored, "bare.dfm");
  auto* Read = As<TQRChart>(Root->FindComponent("Lonely"));
  // Reading alone makes no chart; the Chart() call on the next line does, titled with the host's
  // class name.
  EXPECT_EQ(Read->ControlCount(), 0);
  EXPECT_EQ(Read->Chart()->Title()->Lines()->Get(0), "TQRChart");
  EXPECT_EQ(Read->Chart()->Owner(), Root.get());
}
