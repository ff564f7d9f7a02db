// Form files: reading and writing a generated form of N components with about
// ten properties each (integers, strings, a set, a nested sub-object, a
// collection), as text and as binary. bytes_per_second is the form's size per
// second; N = 20,000 against N = 10,000 shows how time grows with the form.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "vcl/Filer.h"

VCL_ENUM(TBenchAnchor, std::uint8_t, baLeft, baTop, baRight, baBottom)
VCL_SET_NAME(TBenchAnchors, TBenchAnchor);

namespace {

class TBenchFont : public TPersistent {
  VCL_DECLARE_CLASS(TBenchFont, TPersistent)
 public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& V) { FName = V; }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t V) { FSize = V; }

 private:
  std::string FName;
  std::int32_t FSize = 8;
};

class TBenchItem : public TCollectionItem {
  VCL_DECLARE_CLASS(TBenchItem, TCollectionItem)
 public:
  explicit TBenchItem(TCollection* C) : TCollectionItem(C) {}
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t V) { FWidth = V; }

 private:
  std::string FCaption;
  std::int32_t FWidth = 0;
};

class TBenchControl : public TComponent {
  VCL_DECLARE_CLASS(TBenchControl, TComponent)
 public:
  explicit TBenchControl(TComponent* AOwner)
      : TComponent(AOwner),
        FFont(std::make_unique<TBenchFont>()),
        FColumns(std::make_unique<TOwnedCollection>(this, TBenchItem::ClassInfo())) {}
  std::int32_t Left() const { return FLeft; }
  void SetLeft(std::int32_t V) { FLeft = V; }
  std::int32_t Top() const { return FTop; }
  void SetTop(std::int32_t V) { FTop = V; }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t V) { FWidth = V; }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t V) { FHeight = V; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& V) { FHint = V; }
  TBenchAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TBenchAnchors V) { FAnchors = V; }
  TBenchFont* Font() const { return FFont.get(); }
  TCollection* Columns() const { return FColumns.get(); }

 private:
  std::int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  std::string FCaption, FHint;
  TBenchAnchors FAnchors{baLeft, baTop};
  std::unique_ptr<TBenchFont> FFont;
  std::unique_ptr<TOwnedCollection> FColumns;
};

class TBenchRoot : public TComponent {
  VCL_DECLARE_CLASS(TBenchRoot, TComponent)
 public:
  explicit TBenchRoot(TComponent* AOwner) : TComponent(AOwner) {}
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (int I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
};

}  // namespace

VCL_IMPLEMENT_CLASS(TBenchFont) {
  Published.Property("Name", &TBenchFont::Name, &TBenchFont::SetName);
  Published.Property("Size", &TBenchFont::Size, &TBenchFont::SetSize).Default(8);
}
VCL_IMPLEMENT_CLASS(TBenchItem) {
  Published.Property("Caption", &TBenchItem::Caption, &TBenchItem::SetCaption);
  Published.Property("Width", &TBenchItem::Width, &TBenchItem::SetWidth).Default(0);
}
VCL_IMPLEMENT_CLASS(TBenchControl) {
  Published.Property("Left", &TBenchControl::Left, &TBenchControl::SetLeft);
  Published.Property("Top", &TBenchControl::Top, &TBenchControl::SetTop);
  Published.Property("Width", &TBenchControl::Width, &TBenchControl::SetWidth);
  Published.Property("Height", &TBenchControl::Height, &TBenchControl::SetHeight);
  Published.Property("Caption", &TBenchControl::Caption, &TBenchControl::SetCaption);
  Published.Property("Hint", &TBenchControl::Hint, &TBenchControl::SetHint);
  Published.Property("Anchors", &TBenchControl::Anchors, &TBenchControl::SetAnchors)
      .Default(TBenchAnchors{baLeft, baTop});
  Published.Property("Font", &TBenchControl::Font);
  Published.Property("Columns", &TBenchControl::Columns);
}
VCL_IMPLEMENT_CLASS(TBenchRoot) {}

namespace {

TOwned<TComponent> MakeForm(int Components) {
  auto Root = MakeOwned<TBenchRoot>(nullptr);
  Root->SetName("BenchForm");
  for (int I = 0; I < Components; ++I) {
    auto* C = new TBenchControl(Root.get());
    C->SetName("Control" + std::to_string(I));
    C->SetLeft(I % 800);
    C->SetTop(I / 800 * 24);
    C->SetWidth(120);
    C->SetHeight(21);
    C->SetCaption("Caption of control " + std::to_string(I));
    C->SetHint("Hint text");
    C->SetAnchors(I % 2 ? TBenchAnchors{baLeft, baRight} : TBenchAnchors{baTop, baBottom});
    C->Font()->SetName("DejaVu Sans");
    C->Font()->SetSize(9 + I % 3);
    for (int K = 0; K < 2; ++K) {
      auto* Item = static_cast<TBenchItem*>(C->Columns()->Add());
      Item->SetCaption("Column " + std::to_string(K));
      Item->SetWidth(60 + K);
    }
  }
  return Root;
}

struct TPrepared {
  std::string Text;
  std::string Binary;
};

const TPrepared& Prepared(int Components) {
  static std::map<int, TPrepared> Cache;
  auto It = Cache.find(Components);
  if (It != Cache.end()) return It->second;
  RegisterClasses({TBenchRoot::ClassInfo(), TBenchControl::ClassInfo()});
  auto Form = MakeForm(Components);
  TPrepared P{WriteComponentBytes(Form.get(), sofText), WriteComponentBytes(Form.get(), sofBinary)};
  return Cache.emplace(Components, std::move(P)).first->second;
}

void Read(benchmark::State& State, bool Binary) {
  const TPrepared& P = Prepared(static_cast<int>(State.range(0)));
  const std::string& Bytes = Binary ? P.Binary : P.Text;
  for (auto _ : State) {
    TOwned<TComponent> Root = ReadComponentBytes(Bytes, "bench");
    benchmark::DoNotOptimize(Root.get());
    State.PauseTiming();  // freeing the tree is not reading
    Root.reset();
    State.ResumeTiming();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Bytes.size()));
  State.counters["form_bytes"] = static_cast<double>(Bytes.size());
}

void Write(benchmark::State& State, TStreamOriginalFormat Format) {
  const TPrepared& P = Prepared(static_cast<int>(State.range(0)));
  TOwned<TComponent> Form = ReadComponentBytes(P.Binary, "bench");
  std::size_t Size = 0;
  for (auto _ : State) {
    std::string Out = WriteComponentBytes(Form.get(), Format);
    Size = Out.size();
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Size));
}

void BM_ReadText(benchmark::State& State) { Read(State, false); }
void BM_ReadBinary(benchmark::State& State) { Read(State, true); }
void BM_WriteText(benchmark::State& State) { Write(State, sofText); }
void BM_WriteBinary(benchmark::State& State) { Write(State, sofBinary); }

void BM_TextToBinary(benchmark::State& State) {
  const TPrepared& P = Prepared(static_cast<int>(State.range(0)));
  for (auto _ : State) benchmark::DoNotOptimize(ObjectTextToBinary(P.Text).size());
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(P.Text.size()));
}

}  // namespace

BENCHMARK(BM_ReadText)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinary)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinary)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBinary)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
