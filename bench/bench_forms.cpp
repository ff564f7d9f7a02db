// Form files: reading and writing a generated form of N components with about
// ten properties each (integers, strings, a set, a nested sub-object, a
// collection), as text and as binary, against readers written by hand for
// this one form (the floor). bytes_per_second is the form's size per second;
// 20,000 components against 10,000 show how time grows with the form.
//
// The ratios that bars hold (20,000 against 10,000 components, a reader
// against the floor) are measured in pairs within one run (PairedTime.h).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "FormSamples.h"
#include "PairedTime.h"
#include "vcl/Filer.h"

// Every allocation of the process is counted, for the allocations a read
// makes per component.
namespace {
// This counter only rises, since the deletes below don't lower it. The difference between two
// readings is therefore the number of allocations made in between, not the number of blocks still
// alive. The standard array form of new calls the replaced one, so arrays count as well.
std::size_t GAllocations = 0;
}  // namespace

// (GCC takes the free in these for a mismatch once they are inlined.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t Size) {
  ++GAllocations;
  // malloc may answer a request for 0 bytes with null, which would be taken here for exhausted
  // memory, so an empty request asks for 1 byte.
  if (void* P = std::malloc(Size ? Size : 1)) return P;
  throw std::bad_alloc();
}
// The memory comes from malloc above, so both forms of delete must hand it to free; the size
// passed to the second isn't needed for that.
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

namespace {

// Values follow from the index alone, so a given count yields the same form in each run. Control5,
// for example, gets Count 5, Total 120, color 0x000000 (5 % 3 is 2), Enabled false, ssSquare, bold
// and italic, and font size 11. Count starts again at 0 with Control800.
TOwned<TComponent> MakeForm(int Components) {
  auto Root = MakeOwned<TSampleForm>(nullptr);
  Root->SetName("BenchForm");
  for (int I = 0; I < Components; ++I) {
    // Root is passed as the owner and goes back to the caller with the whole tree, so the raw
    // pointer is not deleted here.
    auto* C = new TSampleComponent(Root.get());
    C->SetName("Control" + std::to_string(I));
    C->SetCount(I % 800);
    C->SetTotal(std::int64_t{I} * 24);
    C->SetColor(I % 3 ? 0x000000 : 0x0000FF);
    C->SetCaption("Caption of control " + std::to_string(I));
    C->SetEnabled(I % 2 == 0);
    C->SetShape(I % 2 ? ssSquare : ssTriangle);
    C->SetStyle(I % 2 ? TSampleStyles{ssBold, ssItalic} : TSampleStyles{ssUnderline});
    C->Font()->SetName("DejaVu Sans");
    C->Font()->SetSize(9 + I % 3);
    for (int K = 0; K < 2; ++K) {
      auto* Item = static_cast<TSampleItem*>(C->Items()->Add());
      Item->SetCaption("Column " + std::to_string(K));
      Item->SetValue(60 + K);
    }
  }
  return Root;
}

struct TPrepared {
  std::string Text;
  std::string Binary;
};

// Builds and writes a form once per size and keeps both encodings until the process ends.
// References to map elements stay valid when other sizes are added, so callers may hold the result
// for two sizes at once. The sample classes are registered on this path, so take the bytes from
// here before reading any.
const TPrepared& Prepared(int Components) {
  static std::map<int, TPrepared> Cache;
  auto It = Cache.find(Components);
  if (It != Cache.end()) return It->second;
  RegisterFormSamples();
  auto Form = MakeForm(Components);
  TPrepared P{WriteComponentBytes(Form.get(), sofText), WriteComponentBytes(Form.get(), sofBinary)};
  return Cache.emplace(Components, std::move(P)).first->second;
}

// ---------------------------------------------------------------------------
// The floor: readers written by hand for exactly this form's vocabulary. They
// know every property of the sample classes by name and call the setters
// directly: no class registry, no RTTI, no fix-ups, no undo, no checks beyond
// what they need to find the next token. Whatever a general reader costs
// above them is the price of being general.

class THandTextReader {
 public:
  // Keeps a view, not a copy: the text must outlive the reader.
  explicit THandTextReader(std::string_view Text) : FText(Text) {}

  // Works through the text in one forward pass, with FAt as the only state. Each call of Word or
  // Property leaves FAt behind what it consumed, so the order of the calls is the grammar.
  TOwned<TComponent> Read() {
    Word();  // object
    auto Root = MakeOwned<TSampleForm>(nullptr);
    Root->SetName(std::string(Word()));
    Word();  // : TSampleForm
    // The root has no properties in this form, so the next word is either the "object" of a
    // component or the root's own "end", which stops the loop.
    while (Word() == "object") {
      auto* C = new TSampleComponent(Root.get());
      C->SetName(std::string(Word()));
      Word();
      // Components here have no children, so the first "end" after the properties closes the
      // component.
      for (std::string_view Name = Word(); Name != "end"; Name = Word()) Property(C, Name);
    }
    return Root;
  }

 private:
  // Counts '=', ':' and ',' as blanks, so "Count = 5" reads as the two words Count and 5. Quotes
  // and brackets are not skipped; the methods that expect them step over them.
  void Skip() {
    while (FAt < FText.size() && (FText[FAt] == ' ' || FText[FAt] == '\n' || FText[FAt] == '=' ||
                                  FText[FAt] == ':' || FText[FAt] == ',' || FText[FAt] == '\r'))
      ++FAt;
  }
  // Takes letters, digits, '.' and '-', which keeps Font.Name and negative numbers in one piece.
  // At any other character or at the end of the text the result is empty and FAt stays in front of
  // that character; Styles relies on this to find its closing bracket.
  std::string_view Word() {
    Skip();
    const std::size_t Start = FAt;
    while (FAt < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FAt])) ||
                                  FText[FAt] == '.' || FText[FAt] == '-'))
      ++FAt;
    return FText.substr(Start, FAt - Start);
  }
  std::int64_t Int() {
    std::string_view W = Word();
    std::int64_t V = 0;
    std::from_chars(W.data(), W.data() + W.size(), V);
    return V;
  }
  // Copies the stretches between quotes. A doubled quote stands for one quote inside the string:
  // 'It''s' appends It, then a quote, then s, and the single quote after that ends it.
  std::string String() {
    Skip();
    std::string S;
    ++FAt;  // '
    for (;;) {
      const std::size_t Quote = FText.find('\'', FAt);
      S.append(FText.substr(FAt, Quote - FAt));
      FAt = Quote + 1;
      if (FAt < FText.size() && FText[FAt] == '\'') {
        S += '\'';
        ++FAt;
        continue;
      }
      return S;
    }
  }
  // For [ssBold, ssItalic] Word returns the two names, the comma being skipped as a blank, and
  // then an empty word at the bracket, which ends the loop.
  TSampleStyles Styles() {
    Skip();
    ++FAt;  // [
    TSampleStyles Set;
    for (;;) {
      std::string_view W = Word();
      if (W.empty()) break;
      Set.Include(W == "ssBold"        ? ssBold
                  : W == "ssItalic"    ? ssItalic
                  : W == "ssUnderline" ? ssUnderline
                                       : ssStrikeOut);
    }
    ++FAt;  // ]
    return Set;
  }
  // Called with FAt just behind the name. A branch has to consume exactly its value, because the
  // caller takes the next word for the next property name.
  void Property(TSampleComponent* C, std::string_view Name) {
    if (Name == "Count") {
      C->SetCount(static_cast<std::int32_t>(Int()));
    } else if (Name == "Total") {
      C->SetTotal(Int());
    } else if (Name == "Color") {
      std::string_view W = Word();
      // Colors are matched by name, and a name other than these two gives black. MakeForm sets
      // only 0x0000FF and 0x000000.
      C->SetColor(W == "clRed" ? 0x0000FF : W == "clWhite" ? 0xFFFFFF : 0x000000);
    } else if (Name == "Caption") {
      C->SetCaption(String());
    } else if (Name == "Enabled") {
      C->SetEnabled(Word() == "True");
    } else if (Name == "Shape") {
      std::string_view W = Word();
      C->SetShape(W == "ssCircle" ? ssCircle : W == "ssSquare" ? ssSquare : ssTriangle);
    } else if (Name == "Style") {
      C->SetStyle(Styles());
    } else if (Name == "Font.Name") {
      C->Font()->SetName(String());
    } else if (Name == "Font.Size") {
      C->Font()->SetSize(static_cast<std::int32_t>(Int()));
    } else if (Name == "Items") {
      Skip();
      ++FAt;  // <
      // Each pass reads one item up to its "end"; what follows is either another "item" or the '>'
      // that closes the collection.
      while (Word() == "item") {
        auto* Item = static_cast<TSampleItem*>(C->Items()->Add());
        for (std::string_view P = Word(); P != "end"; P = Word()) {
          if (P == "Caption")
            Item->SetCaption(String());
          else
            Item->SetValue(static_cast<std::int32_t>(Int()));
        }
        Skip();
        if (FText[FAt] == '>') {
          // Leaves the loop at once: another call of Word in the loop condition would swallow the
          // next property name or the component's "end".
          ++FAt;
          break;
        }
      }
    }
  }

  std::string_view FText;
  std::size_t FAt = 0;
};

// The same walk over the binary form, where lengths and type tags take the place of punctuation.
// Nothing is skipped as blank, so each byte must be consumed by someone, or all that follows is
// read out of step.
class THandBinaryReader {
 public:
  // Keeps a view, as the text reader does; the names returned by Short point into these bytes too.
  explicit THandBinaryReader(std::string_view Bytes) : FBytes(Bytes) {}

  TOwned<TComponent> Read() {
    FAt = 4;  // TPF0
    Short();  // TSampleForm
    auto Root = MakeOwned<TSampleForm>(nullptr);
    Root->SetName(std::string(Short()));
    ++FAt;  // the root has no properties here
    // A component starts with the length byte of its class name, which is not 0, so a 0 here means
    // the root's list of children has ended.
    while (FBytes[FAt] != 0) {
      Short();  // TSampleComponent
      auto* C = new TSampleComponent(Root.get());
      C->SetName(std::string(Short()));
      while (FBytes[FAt] != 0) Property(C, Short());
      FAt += 2;  // end of properties, end of children
    }
    return Root;
  }

 private:
  // The cast to unsigned matters for lengths: a byte above 127 would otherwise turn negative where
  // char is signed.
  std::uint8_t Byte() { return static_cast<std::uint8_t>(FBytes[FAt++]); }
  TValueType Tag() { return static_cast<TValueType>(Byte()); }
  // Reads a length byte and that many characters: 5 followed by Count gives "Count" and moves FAt
  // on by 6. Length 0 gives an empty view, which the loops over sets and items take as their end
  // mark.
  std::string_view Short() {
    const std::size_t N = Byte();
    FAt += N;
    return FBytes.substr(FAt - N, N);
  }
  template <class T>
  T Fixed() {
    T V;
    // Copied rather than read through a cast pointer, as a value may start at any offset. The
    // bytes are taken in the machine's own order.
    std::memcpy(&V, FBytes.data() + FAt, sizeof V);
    FAt += sizeof V;
    return V;
  }
  // The tag tells the width of the number that follows; narrower values are sign-extended to 64
  // bits.
  std::int64_t Int() {
    switch (Tag()) {
      case vaInt8: return Fixed<std::int8_t>();
      case vaInt16: return Fixed<std::int16_t>();
      case vaInt32: return Fixed<std::int32_t>();
      default: return Fixed<std::int64_t>();
    }
  }
  std::string String() {
    // A vaString has a length of one byte, other string tags are read with one of four bytes. The
    // tag is consumed first, before either length.
    const std::size_t N = Tag() == vaString ? Byte() : Fixed<std::uint32_t>();
    FAt += N;
    return std::string(FBytes.substr(FAt - N, N));
  }
  std::string_view Ident() {
    Byte();  // vaIdent
    return Short();
  }
  void Property(TSampleComponent* C, std::string_view Name) {
    if (Name == "Count") {
      C->SetCount(static_cast<std::int32_t>(Int()));
    } else if (Name == "Total") {
      C->SetTotal(Int());
    } else if (Name == "Color") {
      std::string_view W = Ident();
      C->SetColor(W == "clRed" ? 0x0000FF : W == "clWhite" ? 0xFFFFFF : 0x000000);
    } else if (Name == "Caption") {
      C->SetCaption(String());
    } else if (Name == "Enabled") {
      // The tag is the value itself; no further bytes follow it.
      C->SetEnabled(Tag() == vaTrue);
    } else if (Name == "Shape") {
      std::string_view W = Ident();
      C->SetShape(W == "ssCircle" ? ssCircle : W == "ssSquare" ? ssSquare : ssTriangle);
    } else if (Name == "Style") {
      Byte();  // vaSet
      TSampleStyles Set;
      // The set has no count: names follow one another until an empty one, which this loop
      // consumes as well.
      for (std::string_view W = Short(); !W.empty(); W = Short())
        Set.Include(W == "ssBold"        ? ssBold
                    : W == "ssItalic"    ? ssItalic
                    : W == "ssUnderline" ? ssUnderline
                                         : ssStrikeOut);
      C->SetStyle(Set);
    } else if (Name == "Font.Name") {
      C->Font()->SetName(String());
    } else if (Name == "Font.Size") {
      C->Font()->SetSize(static_cast<std::int32_t>(Int()));
    } else if (Name == "Items") {
      Byte();  // vaCollection
      // Two end marks are nested here: an empty name closes an item and is consumed by the inner
      // loop, while a 0 in place of the next item's tag closes the collection and is stepped over
      // after the loop.
      while (FBytes[FAt] != 0) {
        Byte();  // vaList: an item
        auto* Item = static_cast<TSampleItem*>(C->Items()->Add());
        for (std::string_view P = Short(); !P.empty(); P = Short()) {
          if (P == "Caption")
            Item->SetCaption(String());
          else
            Item->SetValue(static_cast<std::int32_t>(Int()));
        }
      }
      ++FAt;
    }
  }

  std::string_view FBytes;
  std::size_t FAt = 0;
};

// ---------------------------------------------------------------------------
// Paired measurements

// The form of Bytes read by the floor or by the reader.
TOwned<TComponent> ReadForm(const std::string& Bytes, bool Hand) {
  if (!Hand) return ReadComponentBytes(Bytes, "bench");
  // The floor finds the format from the bytes, so callers need not pass it along.
  return TestStreamFormat(Bytes) == sofBinary ? THandBinaryReader(Bytes).Read()
                                              : THandTextReader(Bytes).Read();
}

// Seconds one read of Bytes takes; freeing the tree is not reading.
double TimedRead(const std::string& Bytes, bool Hand = false) {
  const double Start = ThreadSeconds();
  TOwned<TComponent> Root = ReadForm(Bytes, Hand);
  benchmark::DoNotOptimize(Root.get());
  // The result is computed before Root is destroyed, which keeps the freeing out of the time.
  return ThreadSeconds() - Start;
}

double TimedWrite(TComponent* Form, TStreamOriginalFormat Format) {
  const double Start = ThreadSeconds();
  std::string Out = WriteComponentBytes(Form, Format);
  benchmark::DoNotOptimize(Out.data());
  return ThreadSeconds() - Start;
}

const std::string& FormBytes(int Components, bool Binary) {
  const TPrepared& P = Prepared(Components);
  return Binary ? P.Binary : P.Text;
}

// Reading and writing 20,000 components against 10,000.
void BM_ReadGrowth(benchmark::State& State, bool Binary) {
  const std::string& Large = FormBytes(20000, Binary);
  const std::string& Small = FormBytes(10000, Binary);
  PairedRatio(
      State, [&] { return TimedRead(Large); }, [&] { return TimedRead(Small); });
}
void BM_WriteGrowth(benchmark::State& State, TStreamOriginalFormat Format) {
  // The forms to write are built once, ahead of the timing, and from the binary bytes whichever
  // format is measured. They must live until PairedRatio returns, as the lambdas use them by
  // reference.
  TOwned<TComponent> Large = ReadComponentBytes(FormBytes(20000, true), "bench");
  TOwned<TComponent> Small = ReadComponentBytes(FormBytes(10000, true), "bench");
  PairedRatio(
      State, [&] { return TimedWrite(Large.get(), Format); },
      [&] { return TimedWrite(Small.get(), Format); });
}
// The reader against the floor, on 10,000 components.
void BM_ReaderVsHand(benchmark::State& State, bool Binary) {
  const std::string& Bytes = FormBytes(10000, Binary);
  PairedRatio(
      State, [&] { return TimedRead(Bytes); }, [&] { return TimedRead(Bytes, true); });
}

// Translating the text to binary against reading the text, on 10,000 components.
void BM_TextToBinaryVsReading(benchmark::State& State) {
  const std::string& Text = FormBytes(10000, false);
  PairedRatio(
      State,
      [&] {
        const double Start = ThreadSeconds();
        // The returned temporary dies at the end of this statement, so releasing it is part of the
        // time, unlike the output in TimedWrite.
        benchmark::DoNotOptimize(ObjectTextToBinary(Text).size());
        return ThreadSeconds() - Start;
      },
      [&] { return TimedRead(Text); });
}

// What a tree read from the form holds, per component: heap bytes (from the
// allocator's own count) and allocations made while reading, temporaries
// included; for the reader and for the floor.
void BM_ReadFootprint(benchmark::State& State, bool Binary) {
  constexpr int Components = 10000;
  // Fetched before Measure takes its first readings, so building and caching the form counts for
  // neither side.
  const std::string& Bytes = FormBytes(Components, Binary);
  auto Measure = [&](bool Hand, const char* Prefix) {
    const std::size_t HeapBefore = mallinfo2().uordblks;
    const std::size_t AllocationsBefore = GAllocations;
    TOwned<TComponent> Root = ReadForm(Bytes, Hand);
    // Both differences are taken while Root is alive and before the counter names below are built,
    // since those strings may allocate too.
    const std::size_t Allocations = GAllocations - AllocationsBefore;
    const std::size_t Heap = mallinfo2().uordblks - HeapBefore;
    State.counters[std::string(Prefix) + "heap_bytes_per_component"] =
        static_cast<double>(Heap) / Components;
    State.counters[std::string(Prefix) + "allocations_per_component"] =
        static_cast<double>(Allocations) / Components;
    return static_cast<double>(Heap);
  };
  for (auto _ : State) {
    const double Reader = Measure(false, "");
    const double Hand = Measure(true, "hand_");
    State.counters["heap_vs_hand"] = Reader / Hand;
  }
}

void Read(benchmark::State& State, bool Binary) {
  const TPrepared& P = Prepared(static_cast<int>(State.range(0)));
  const std::string& Bytes = Binary ? P.Binary : P.Text;
  for (auto _ : State) {
    TOwned<TComponent> Root = ReadComponentBytes(Bytes, "bench");
    benchmark::DoNotOptimize(Root.get());
    State.PauseTiming();  // freeing the tree is not reading
    // Without this reset the tree would be freed at the end of the loop body, after timing has
    // resumed.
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
    // Out is freed at the end of each pass with the clock running, so these times include
    // releasing the output.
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

// The floor for both readers, timed as they are.
void HandRead(benchmark::State& State, bool Binary) {
  const TPrepared& P = Prepared(static_cast<int>(State.range(0)));
  const std::string& Bytes = Binary ? P.Binary : P.Text;
  {
    // The floor must build what the reader builds.
    TOwned<TComponent> Hand =
        Binary ? THandBinaryReader(Bytes).Read() : THandTextReader(Bytes).Read();
    // Both floors are checked against the binary bytes, so the text reader has to arrive at the
    // same form as well. After SkipWithError the timing loop below runs no iterations.
    if (WriteComponentBytes(Hand.get(), sofBinary) != P.Binary)
      State.SkipWithError("the floor reads another form");
  }
  for (auto _ : State) {
    TOwned<TComponent> Root =
        Binary ? THandBinaryReader(Bytes).Read() : THandTextReader(Bytes).Read();
    benchmark::DoNotOptimize(Root.get());
    State.PauseTiming();
    Root.reset();
    State.ResumeTiming();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Bytes.size()));
}
void BM_HandReadText(benchmark::State& State) { HandRead(State, false); }
void BM_HandReadBinary(benchmark::State& State) { HandRead(State, true); }

void BM_TextToBinary(benchmark::State& State) {
  const TPrepared& P = Prepared(static_cast<int>(State.range(0)));
  for (auto _ : State) benchmark::DoNotOptimize(ObjectTextToBinary(P.Text).size());
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(P.Text.size()));
}

}  // namespace

BENCHMARK(BM_ReadText)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinary)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinary)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandReadText)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandReadBinary)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBinary)->Arg(10000)->Unit(benchmark::kMillisecond);
// With manual time the library takes the iteration times handed to it by the code instead of its
// own clock.
BENCHMARK_CAPTURE(BM_ReadGrowth, Text, false)->Iterations(15)->UseManualTime();
BENCHMARK_CAPTURE(BM_ReadGrowth, Binary, true)->Iterations(15)->UseManualTime();
BENCHMARK_CAPTURE(BM_WriteGrowth, Text, sofText)->Iterations(15)->UseManualTime();
BENCHMARK_CAPTURE(BM_WriteGrowth, Binary, sofBinary)->Iterations(15)->UseManualTime();
BENCHMARK_CAPTURE(BM_ReaderVsHand, Text, false)->Iterations(15)->UseManualTime();
BENCHMARK_CAPTURE(BM_ReaderVsHand, Binary, true)->Iterations(15)->UseManualTime();
BENCHMARK(BM_TextToBinaryVsReading)->Iterations(15)->UseManualTime();
// One iteration is enough because the results are counters, not times; a further pass would only
// overwrite them.
BENCHMARK_CAPTURE(BM_ReadFootprint, Text, false)->Iterations(1);
BENCHMARK_CAPTURE(BM_ReadFootprint, Binary, true)->Iterations(1);

BENCHMARK_MAIN();
