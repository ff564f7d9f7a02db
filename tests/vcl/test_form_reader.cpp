// What reading a form does to the objects: states, Loaded, references,
// events, inherited objects, stand-in root classes and file entry points.
#include <filesystem>

#include <gtest/gtest.h>

#include "FormSamples.h"
#include "ScratchDir.h"
#include "vcl/Filer.h"

namespace {
class FormReader : public testing::Test {
 protected:
  void SetUp() override {
    ResetClassRegistry();
    RegisterFormSamples();
  }
  void TearDown() override { ResetClassRegistry(); }

  // Gives null when no component has that name or when it is of another class. Some tests use the
  // result without a check, so the name has to be in their form.
  static TSampleComponent* Widget(TComponent* Root, const char* Name) {
    return dynamic_cast<TSampleComponent*>(Root->FindComponent(Name));
  }
};

// First refers to a component that comes later and Second to one that came before, so both
// directions are covered. The layout is exactly what the writer produces, because a later test
// compares written text with it.
const char* TwoWidgets =
    "object Root1: TSampleForm\n"
    "  object First: TSampleComponent\n"
    "    Link = Second\n"
    "    OnClick = SampleClick\n"
    "    OnValue = SampleValue\n"
    "  end\n"
    "  object Second: TSampleComponent\n"
    "    Link = First\n"
    "  end\n"
    "end\n";
}  // namespace

// The sample components note what they saw during the read, since the flags are already cleared
// when the test gets to look.
TEST_F(FormReader, ReadingMarksComponentsAndLoadedRunsOnceOnEachAtTheEnd) {
  auto Root = ReadComponentBytes(TwoWidgets, "two.dfm");
  for (const char* Name : {"First", "Second"}) {
    TSampleComponent* W = Widget(Root.get(), Name);
    ASSERT_NE(W, nullptr) << Name;
    EXPECT_TRUE(W->ReadingSeenInReadState);
    // Loaded has to run while csLoading is still set, so that a component can tell the call from
    // normal use.
    EXPECT_TRUE(W->LoadingSeenInLoaded);
    EXPECT_EQ(W->LoadedCount, 1);
    EXPECT_FALSE(W->ComponentState().Contains(csLoading));
    EXPECT_FALSE(W->ComponentState().Contains(csReading));
  }
  EXPECT_FALSE(Root->ComponentState().Contains(csLoading));
}

TEST_F(FormReader, ForwardAndBackwardReferencesAreResolved) {
  auto Root = ReadComponentBytes(TwoWidgets, "two.dfm");
  EXPECT_EQ(Widget(Root.get(), "First")->Link(), Widget(Root.get(), "Second"));
  EXPECT_EQ(Widget(Root.get(), "Second")->Link(), Widget(Root.get(), "First"));
}

TEST_F(FormReader, EventsBindToTheRootsPublishedMethods) {
  auto Root = ReadComponentBytes(TwoWidgets, "two.dfm");
  // The cast holds because the form's root names TSampleForm and the read creates that class.
  auto* R = static_cast<TSampleForm*>(Root.get());
  TSampleComponent* First = Widget(R, "First");
  ASSERT_TRUE(First->OnClick.Assigned());
  First->OnClick(First);
  EXPECT_EQ(R->Clicks, std::vector<TObject*>{First});
  int V = 0;
  // V is passed by reference, and SampleValue of the root puts 42 into it.
  First->OnValue(First, V);
  EXPECT_EQ(V, 42);
}

TEST_F(FormReader, UnboundMethodNamesAreKeptWhenAsked) {
  const char* Text =
      "object Root1: TSampleForm\n"
      "  object W: TSampleComponent\n"
      "    OnClick = HandlerOfTheApplication\n"
      "  end\n"
      "end\n";
  TReadOptions Options;
  // Without this option a method name that the root does not publish is a read error. With it the
  // event stays unassigned but keeps the name, so that the form can be written back unchanged.
  Options.KeepUnboundMethods = true;
  auto Root = ReadComponentBytes(Text, "design.dfm", Options);
  TSampleComponent* W = Widget(Root.get(), "W");
  EXPECT_FALSE(W->OnClick.Assigned());
  EXPECT_EQ(W->OnClick.MethodName(), "HandlerOfTheApplication");
  EXPECT_EQ(WriteComponentBytes(Root.get()), Text);
}

TEST_F(FormReader, ReferencesMayNameComponentsOfOtherRoots) {
  TDataModule Data(nullptr);
  Data.SetName("Data");
  auto* Target = new TSampleComponent(&Data);
  Target->SetName("Target");
  const char* Text =
      "object Root1: TSampleForm\n"
      "  object W: TSampleComponent\n"
      "    Link = Data.Target\n"
      "  end\n"
      "end\n";
  TReadOptions Options;
  // The part before the dot is looked up among these roots by name, the part after it among the
  // components of the root found. Data stays owned by the test and has to be alive during the
  // read.
  Options.LookupRoots = {&Data};
  auto Root = ReadComponentBytes(Text, "cross.dfm", Options);
  EXPECT_EQ(Widget(Root.get(), "W")->Link(), Target);
  EXPECT_EQ(WriteComponentBytes(Root.get()), Text);
  Root.reset();  // the reference across roots is dropped with the referrer
}

TEST_F(FormReader, ChildrenGetTheirParentAndTheRootAsOwner) {
  auto Root = ReadComponentBytes(
      "object Root1: TSampleForm\n"
      "  object Panel: TSampleComponent\n"
      "    object Inner: TSampleComponent\n"
      "    end\n"
      "  end\n"
      "end\n",
      "nested.dfm");
  TSampleComponent* Panel = Widget(Root.get(), "Panel");
  TSampleComponent* Inner = Widget(Root.get(), "Inner");
  ASSERT_NE(Inner, nullptr);
  // Nesting in the text sets the parent, not the owner: the root owns Inner as well, and an object
  // directly below the root has a null Parent.
  EXPECT_EQ(Inner->Owner(), Root.get());
  EXPECT_EQ(Inner->Parent(), Panel);
  EXPECT_EQ(Panel->Parent(), nullptr);
}

TEST_F(FormReader, InheritedObjectsAreReadIntoTheExistingComponent) {
  TSampleForm Root(nullptr);
  auto* Existing = new TSampleComponent(&Root);
  Existing->SetName("W");
  Existing->SetCaption("kept");
  ReadComponentBytes(
      "object Root1: TSampleForm\n"
      "  inherited W: TSampleComponent\n"
      "    Count = 3\n"
      "  end\n"
      "end\n",
      &Root, "inherited.dfm");
  ASSERT_EQ(Root.ComponentCount(), 1);
  EXPECT_EQ(Existing->Count(), 3);
  // The form does not mention the caption, so the value it had before must stay.
  EXPECT_EQ(Existing->Caption(), "kept");
  // Loaded also runs on a component that existed before the read.
  EXPECT_EQ(Existing->LoadedCount, 1);
}

// The form's list holds one item where W already has two, so appending would give three and
// overwriting in place would leave two.
TEST_F(FormReader, CollectionsAreReplacedNotAppended) {
  TSampleForm Root(nullptr);
  auto* W = new TSampleComponent(&Root);
  W->SetName("W");
  W->Items()->Add();
  W->Items()->Add();
  W->Lines()->SetText("old\nlines");
  ReadComponentBytes(
      "object Root1: TSampleForm\n"
      "  inherited W: TSampleComponent\n"
      "    Lines.Strings = (\n"
      "      'new')\n"
      "    Items = <\n"
      "      item\n"
      "        Value = 9\n"
      "      end>\n"
      "  end\n"
      "end\n",
      &Root, "replace.dfm");
  ASSERT_EQ(W->Items()->Count(), 1);
  EXPECT_EQ(static_cast<TSampleItem*>(W->Items()->Items(0))->Value(), 9);
  EXPECT_EQ(W->Lines()->Text(), "new\n");
}

TEST_F(FormReader, AStandInRootClassKeepsTheDeclaredNameForWritingBack) {
  const repchart_test::TScratchDir Dir;
  std::filesystem::path File = Dir / "standin.dfm";
  const char* Text =
      "object Form1: TSalesForm\n"
      "  Tag = 3\n"
      "  object W: TSampleComponent\n"
      "    Caption = 'x'\n"
      "  end\n"
      "end\n";
  SaveBytesToFile(File, Text);
  std::string Declared;
  auto Root = ReadComponentFileAs(File, TSampleForm::ClassInfo(), &Declared);
  EXPECT_EQ(Root->ClassType(), TSampleForm::ClassInfo());
  EXPECT_EQ(Declared, "TSalesForm");
  EXPECT_EQ(WriteComponentBytes(Root.get(), sofText, Declared), Text);
}

TEST_F(FormReader, ARegisteredDeclaredClassTakesThePlaceOfTheStandIn) {
  TReadOptions Options;
  Options.DeclaredClassIfRegistered = true;
  // TSampleForm is registered and a TComponent: the form gets its own class.
  TReader Known("object Form1: TSampleForm\nend\n", "known.dfm");
  Known.SetOptions(Options);
  TOwned<TComponent> Root = Known.ReadRootComponentAs(TComponent::ClassInfo());
  EXPECT_EQ(Root->ClassType(), TSampleForm::ClassInfo());
  // A class that is not registered, or not a descendant of the stand-in, is not.
  for (const char* Text :
       {"object Form1: TSalesForm\nend\n", "object Form1: TSampleComponent\nend\n"}) {
    TReader Other(Text, "other.dfm");
    Other.SetOptions(Options);
    // The first text fails the test for registration. The second names a registered class, but
    // TSampleComponent does not descend from TSampleForm, so the caller could not use it as one.
    TOwned<TComponent> StandIn = Other.ReadRootComponentAs(TSampleForm::ClassInfo());
    EXPECT_EQ(StandIn->ClassType(), TSampleForm::ClassInfo()) << Text;
  }
}

TEST_F(FormReader, FilesAreReadByContentNotByName) {
  const repchart_test::TScratchDir Dir;
  // The name suggests text while the content is binary, so only a check of the bytes can choose
  // the right format.
  std::filesystem::path File = Dir / "binary-form.txt";
  auto Source = ReadComponentBytes(TwoWidgets, "two.dfm");
  WriteComponentFile(File, Source.get(), sofBinary);
  EXPECT_EQ(TestStreamFormat(LoadBytesFromFile(File)), sofBinary);
  auto Again = ReadComponentFile(File);
  EXPECT_EQ(WriteComponentBytes(Again.get()), TwoWidgets);
}

TEST_F(FormReader, AMissingFileIsAnOpenError) {
  try {
    ReadComponentFile("/nonexistent/dir/form.dfm");
    FAIL();
  } catch (const EFOpenError& E) {
    // The last part of the message is the system's own text for the error.
    EXPECT_EQ(E.Message(),
              "Cannot open file \"/nonexistent/dir/form.dfm\": No such file or directory");
  }
}

TEST_F(FormReader, TheReaderLeavesTheStreamAfterTheForm) {
  std::string Binary = ObjectTextToBinary("object Root1: TSampleForm\nend\n");
  TMemoryStream Stream(Binary + "trailing");
  TReader Reader(&Stream, "stream");
  TOwned<TComponent> Root = Reader.ReadRootComponent();
  // A form can be followed by other data in the same stream, so the reader must not leave the
  // position past its last byte, even if it reads ahead.
  EXPECT_EQ(Stream.Position(), static_cast<std::int64_t>(Binary.size()));
}

// A component called Missing could still be declared further down, so the reference can be judged
// only when the whole text has been read, with A, B and C already created.
TEST_F(FormReader, AFailedReadFreesWhatItCreatedEvenFromNestedParents) {
  // The fault sits deep inside: everything created before it goes (ASan
  // reports a leak otherwise), and so does the root the read made.
  EXPECT_THROW(ReadComponentBytes("object Root1: TSampleForm\n"
                                  "  object A: TSampleComponent\n"
                                  "    object B: TSampleComponent\n"
                                  "      Link = A\n"
                                  "      object C: TSampleComponent\n"
                                  "        Link = Missing\n"
                                  "      end\n"
                                  "    end\n"
                                  "  end\n"
                                  "end\n",
                                  "deep.dfm"),
               EReadError);
}

// Values left at their defaults, such as Count, are not written, and of the font only the changed
// name appears. The lines come out as a list under Lines.Strings, one string for each line.
TEST_F(FormReader, WriterUsesTheDefinedPropertiesOfStrings) {
  TSampleForm Root(nullptr);
  Root.SetName("R");
  auto* W = new TSampleComponent(&Root);
  W->SetName("W");
  W->Lines()->SetText("one\ntwo");
  W->Font()->SetName("Mono");
  EXPECT_EQ(WriteComponentBytes(&Root),
            "object R: TSampleForm\n"
            "  object W: TSampleComponent\n"
            "    Font.Name = 'Mono'\n"
            "    Lines.Strings = (\n"
            "      'one'\n"
            "      'two')\n"
            "  end\n"
            "end\n");
  EXPECT_FALSE(W->ComponentState().Contains(csWriting));
}

// There is no root read around this call to finish the work, so ReadComponent has to resolve the
// references and call Loaded itself.
TEST_F(FormReader, ReadComponentOnItsOwnIsAWholeRead) {
  TSampleForm Root(nullptr);
  {
    TReader Reader(std::string("object W: TSampleComponent\n  Link = W\nend\n"), "one.dfm");
    // The new component goes to this owner, so Root frees it and it outlives the reader.
    Reader.SetOwner(&Root);
    TComponent* W = Reader.ReadComponent(nullptr);
    EXPECT_EQ(W->Owner(), &Root);
    // The component refers to itself by name, which can be resolved only once it has been named.
    EXPECT_EQ(static_cast<TSampleComponent*>(W)->Link(), W);
    EXPECT_EQ(static_cast<TSampleComponent*>(W)->LoadedCount, 1);
  }
  TReader Bad(std::string("object V: TSampleComponent\n  Foo = 1\nend\n"), "bad.dfm");
  Bad.SetOwner(&Root);
  EXPECT_THROW(Bad.ReadComponent(nullptr), EReadError);
  // Only W from the first read is left: V was created before the unknown property was met and had
  // to be removed from its owner again.
  EXPECT_EQ(Root.ComponentCount(), 1);
}
