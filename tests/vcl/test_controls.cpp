// The control tree: parents and children, ownership on destruction, window
// handles on demand and their failure, values that follow the parent, and
// the palette routines.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

// Exposes the protected accessors a descendant would publish.
class TProbe : public TCustomControl {
  VCL_DECLARE_CLASS(TProbe, TCustomControl)
 public:
  explicit TProbe(TComponent* AOwner) : TCustomControl(AOwner) {}
  using TCustomControl::BorderWidth;
  using TCustomControl::Color;
  using TCustomControl::IsColorStored;
  using TCustomControl::IsShowHintStored;
  using TCustomControl::ParentColor;
  using TCustomControl::ParentShowHint;
  using TCustomControl::PopupMenu;
  using TCustomControl::SetBorderWidth;
  using TCustomControl::SetColor;
  using TCustomControl::SetParentColor;
  using TCustomControl::SetParentShowHint;
  using TCustomControl::SetPopupMenu;
  using TCustomControl::SetShowHint;
  using TCustomControl::ShowHint;
  // Returns the field by reference, so a test installs a handler by assigning to the call's
  // result.
  TNotifyEvent& OnResize() { return FOnResize; }
  TNotifyEvent& OnEnter() { return FOnEnter; }
  TNotifyEvent& OnExit() { return FOnExit; }
};

}  // namespace

VCL_IMPLEMENT_CLASS(TProbe) {}

namespace {

// Makes handle creation fail for one control while it lives.
class FailHandleFor {
 public:
  // The hook answers false for the victim alone, which makes its handle creation fail. It only
  // compares addresses and never reads through Victim. The hook that was installed before is kept
  // in FOld.
  explicit FailHandleFor(const TWinControl* Victim)
      : FOld(SetCreateHandleSeam([Victim](const TWinControl* C) { return C != Victim; })) {}
  // Puts the earlier hook back, so the failure ends with the test's scope.
  ~FailHandleFor() { SetCreateHandleSeam(FOld); }

 private:
  TCreateHandleSeam FOld;
};

// Form owns both probes, but Child's parent is Host: owner and parent differ, which the teardown
// and GetChildren tests rely on. Form must be declared first, because the initialisers of Host and
// Child pass its address.
struct ControlTree : testing::Test {
  TForm Form{nullptr};
  TProbe* Host = new TProbe(&Form);
  TProbe* Child = new TProbe(&Form);
  void SetUp() override {
    Host->SetName("Host");
    // The handle failure test looks for this name in the error message.
    Child->SetName("Child");
    Host->SetParent(&Form);
    Host->SetBounds(10, 10, 300, 150);
    Child->SetParent(Host);
    Child->SetBounds(5, 5, 100, 50);
  }
};

TEST_F(ControlTree, HandleFailureReachesClientWidthButNotWidth) {
  FailHandleFor Fail(Child);
  // Width and BoundsRect come from the stored bounds (5 + 100 = 105, 5 + 50 = 55), so they still
  // answer when no window can be made.
  EXPECT_EQ(Child->Width(), 100);
  EXPECT_EQ(Child->BoundsRect(), Rect(5, 5, 105, 55));
  try {
    (void)Child->ClientWidth();
    ADD_FAILURE() << "ClientWidth did not fail";
  } catch (const EOSError& E) {
    EXPECT_NE(std::string(E.what()).find("Child"), std::string::npos) << E.what();
  }
  EXPECT_THROW((void)Child->ClientRect(), EOSError);
  EXPECT_FALSE(Child->HandleAllocated());
  // Asking for the client width makes Host's handle, which the next line confirms. Host has no
  // border set, so all 300 remain.
  EXPECT_EQ(Host->ClientWidth(), 300) << "only the one control fails";
  EXPECT_TRUE(Host->HandleAllocated());
}

TEST_F(ControlTree, ClientSizeOfAParentedControlMakesItsHandle) {
  Child->SetBorderWidth(4);
  EXPECT_FALSE(Child->HandleAllocated());
  // The border is taken from both sides: 100 - 2 * 4 = 92 and 50 - 2 * 4 = 42.
  EXPECT_EQ(Child->ClientRect(), Rect(0, 0, 92, 42));
  EXPECT_TRUE(Child->HandleAllocated());
  EXPECT_TRUE(Host->HandleAllocated()) << "a child's window needs its parent's";
}

TEST(ControlHandles, UnparentedControlAnswersFromItsBounds) {
  TProbe Lone(nullptr);
  FailHandleFor Fail(&Lone);
  Lone.SetBounds(-1, -1, 1, 1);
  EXPECT_EQ(Lone.ClientRect(), Rect(0, 0, 1, 1));
  EXPECT_EQ(Lone.ClientWidth(), 1);
  EXPECT_FALSE(Lone.HandleAllocated());
  // A missing parent gives EInvalidOperation, while a window that could not be made gives EOSError
  // as in the test above.
  EXPECT_THROW(Lone.HandleNeeded(), EInvalidOperation);
}

TEST_F(ControlTree, ChildrenKeepInsertionOrderAndLeaveTheirOldParent) {
  auto* Second = new TProbe(&Form);
  auto* Third = new TProbe(&Form);
  Second->SetParent(Host);
  Third->SetParent(Host);
  ASSERT_EQ(Host->ControlCount(), 3);
  EXPECT_EQ(Host->Controls(0), Child);
  EXPECT_EQ(Host->Controls(2), Third);
  Child->SetParent(&Form);
  EXPECT_EQ(Host->ControlCount(), 2);
  EXPECT_EQ(Host->Controls(0), Second);
  // A control that changes parent goes to the end of the new parent's list.
  EXPECT_EQ(Form.Controls(Form.ControlCount() - 1), Child);
  Host->InsertControl(Child);
  EXPECT_EQ(Child->Parent(), Host);
  EXPECT_FALSE(Form.ContainsControl(Third) && Third->Parent() == &Form);
  EXPECT_THROW(Host->Controls(7), EListError);
  // Host is already Child's parent, so this would close a loop. The next line tries the same loop
  // from the parent's side.
  EXPECT_THROW(Host->SetParent(Child), EInvalidOperation) << "no cycles";
  EXPECT_THROW(Child->InsertControl(Host), EInvalidOperation);
  EXPECT_EQ(Host->Parent(), &Form) << "a refused move changes nothing";
}

TEST_F(ControlTree, FreeingAParentFreesItsChildrenWhichLeaveTheOwner) {
  const int Before = Form.ComponentCount();
  Host->Free();
  // Two fewer: Host itself and Child, which Form owned but Host freed as its parent.
  EXPECT_EQ(Form.ComponentCount(), Before - 2);
  EXPECT_EQ(Form.ControlCount(), 0);
}

TEST_F(ControlTree, FreeingAChildTakesItOutOfItsParent) {
  Child->Free();
  EXPECT_EQ(Host->ControlCount(), 0);
}

// Counts the removals it hears in a place that outlives it.
class TRemovalCounter : public TComponent {
 public:
  TRemovalCounter(TComponent* AOwner, int& Count) : TComponent(AOwner), FCount(Count) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) ++FCount;
  }

 private:
  // A reference to the test's own variable, because the count is read after the form has destroyed
  // this component.
  int& FCount;
};

TEST(ControlTeardown, OneChildFreedIsToldButAFormGoingWholeTellsNoOne) {
  int Heard = 0;
  auto Form = std::make_unique<TForm>(nullptr);
  new TRemovalCounter(Form.get(), Heard);  // freed last: it hears every earlier removal
  auto* Band = new TPanel(Form.get());
  Band->SetParent(Form.get());
  std::vector<TPanel*> Labels;
  for (int I = 0; I < 50; ++I) {
    Labels.push_back(new TPanel(Form.get()));
    // The form owns each label while Band is its parent, so the form's teardown can reach a label
    // by either route.
    Labels.back()->SetParent(Band);
  }
  Labels[20]->Free();
  EXPECT_EQ(Heard, 1) << "a component freed from a live form is told to the form's others";
  EXPECT_EQ(Band->ControlCount(), 49);
  // Clears the single removal counted above, so that only the form's teardown is measured.
  Heard = 0;
  // Deleted, not freed: the children go first, from the panel's destructor,
  // and telling each of the form's components about each of them is what
  // made freeing a large form quadratic.
  Form.reset();
  EXPECT_EQ(Heard, 0);
}

TEST_F(ControlTree, ColourFollowsTheParentUntilSet) {
  Host->SetColor(clYellow);
  Child->SetParentColor(true);
  EXPECT_EQ(Child->Color(), clYellow);
  EXPECT_FALSE(Child->IsColorStored());
  Host->SetColor(clAqua);
  EXPECT_EQ(Child->Color(), clAqua);
  // Setting a colour directly cuts the tie to the parent: ParentColor turns false, the colour
  // counts as stored, and Host's later change to clLime no longer arrives.
  Child->SetColor(clRed);
  EXPECT_FALSE(Child->ParentColor());
  EXPECT_TRUE(Child->IsColorStored());
  Host->SetColor(clLime);
  EXPECT_EQ(Child->Color(), clRed);
}

TEST_F(ControlTree, ShowHintFollowsTheParentUntilSet) {
  EXPECT_TRUE(Child->ParentShowHint());
  EXPECT_FALSE(Child->IsShowHintStored());
  Host->SetShowHint(true);
  EXPECT_TRUE(Child->ShowHint());
  // As with the colour, a value set directly ends the following and has to be stored.
  Child->SetShowHint(false);
  EXPECT_FALSE(Child->ParentShowHint());
  EXPECT_TRUE(Child->IsShowHintStored());
}

TEST_F(ControlTree, PopupMenuReferenceIsClearedWhenTheMenuGoes) {
  auto* Menu = new TPopupMenu(&Form);
  Child->SetPopupMenu(Menu);
  EXPECT_EQ(Child->PopupMenu(), Menu);
  Menu->Free();
  EXPECT_EQ(Child->PopupMenu(), nullptr);
}

TEST_F(ControlTree, ResizeFiresOnSizeChangesOnly) {
  int Resizes = 0;
  Child->OnResize() = TNotifyEvent([&](TObject*) { ++Resizes; });
  // Neither call changes the size: the first only moves the control, and the second repeats the
  // place and the 100 by 50 it already has.
  Child->SetLeft(40);
  Child->SetBounds(40, 5, 100, 50);
  EXPECT_EQ(Resizes, 0);
  Child->SetWidth(120);
  // Position, width and height change in one call, yet it fires once. With SetWidth before it that
  // makes two.
  Child->SetBounds(1, 2, 3, 4);
  EXPECT_EQ(Resizes, 2);
}

TEST_F(ControlTree, ConstraintsLimitTheSize) {
  // A new limit applies at once: the width drops from 100 to 80 without any call to set the size.
  Child->Constraints()->SetMaxWidth(80);
  EXPECT_EQ(Child->Width(), 80);
  Child->Constraints()->SetMinHeight(60);
  // The request for 10 is raised to the minimum of 60, not refused.
  Child->SetHeight(10);
  EXPECT_EQ(Child->Height(), 60);
}

TEST_F(ControlTree, GetChildrenYieldsChildControlsTheRootOwns) {
  auto* Foreign = new TProbe(nullptr);  // owned by nobody; the parent frees it
  Foreign->SetParent(Host);
  std::vector<TComponent*> Seen;
  Host->GetChildren([&](TComponent* C) { Seen.push_back(C); }, &Form);
  // Foreign is also a child of Host but is left out, because the root passed in, Form, does not
  // own it.
  EXPECT_EQ(Seen, std::vector<TComponent*>{Child});
  EXPECT_EQ(Child->GetParentComponent(), Host);
  EXPECT_TRUE(Child->HasParent());
}

TEST_F(ControlTree, FocusMovesWithEnterAndExit) {
  std::vector<std::string> Events;
  auto* Other = new TProbe(&Form);
  Other->SetName("Other");
  Other->SetParent(Host);
  for (TProbe* P : {Child, Other}) {
    // P is captured by value because the loop variable changes and is gone by the time the
    // handlers run; Events can be captured by reference as it lives through the test.
    P->OnEnter() = TNotifyEvent([&, P](TObject*) { Events.push_back("enter " + P->Name()); });
    P->OnExit() = TNotifyEvent([&, P](TObject*) { Events.push_back("exit " + P->Name()); });
  }
  Child->SetFocus();
  EXPECT_TRUE(Child->Focused());
  Other->SetFocus();
  EXPECT_FALSE(Child->Focused());
  // The old control's exit comes before the new one's enter.
  EXPECT_EQ(Events, (std::vector<std::string>{"enter Child", "exit Child", "enter Other"}));
  Other->Free();
  // Freeing the focused control leaves the form with no active control, not a pointer to the freed
  // one.
  EXPECT_EQ(Form.ActiveControl(), nullptr);
}

// ---------------------------------------------------------------------------

struct TRecordingRegistrar : IComponentRegistrar {
  // One line of text per call, so a single comparison checks which routine ran, in what order and
  // with what arguments.
  std::vector<std::string> Calls;
  void RegisterComponents(const std::string& Page,
                          const std::vector<TComponentClass>& Classes) override {
    // Only the first class is recorded; at() throws if the list is empty.
    Calls.push_back("Components " + Page + " " + ClassNameOf(Classes.at(0)));
  }
  void RegisterNoIcon(const std::vector<TComponentClass>& Classes) override {
    Calls.push_back("NoIcon " + ClassNameOf(Classes.at(0)));
  }
  void RegisterNonActiveX(const std::vector<TComponentClass>& Classes,
                          TActiveXRegType Type) override {
    Calls.push_back("NonActiveX " + std::to_string(Classes.size()) + " " +
                    std::to_string(static_cast<int>(Type)));
  }
};

TEST(Palette, WithoutARegistrarTheRoutinesFail) {
  // The call returns the registrar it replaces, which is put back at the end so that other tests
  // find it unchanged.
  IComponentRegistrar* Old = SetComponentRegistrar(nullptr);
  try {
    RegisterComponents("Reports", {TPanel::ClassInfo()});
    ADD_FAILURE();
  } catch (const EComponentError& E) {
    EXPECT_NE(std::string(E.what()).find("TPanel"), std::string::npos) << E.what();
  }
  EXPECT_THROW(RegisterNoIcon({TPanel::ClassInfo()}), EComponentError);
  EXPECT_THROW(RegisterNonActiveX({TPanel::ClassInfo()}, axrIncludeDescendants), EComponentError);
  SetComponentRegistrar(Old);
}

TEST(Palette, RoutinesForwardToTheInstalledRegistrar) {
  TRecordingRegistrar R;
  IComponentRegistrar* Old = SetComponentRegistrar(&R);
  RegisterNoIcon({TProbe::ClassInfo()});
  RegisterComponents("Reports", {TPanel::ClassInfo()});
  RegisterNonActiveX({TProbe::ClassInfo(), TPanel::ClassInfo()}, axrIncludeDescendants);
  // R is a local variable, so it must be uninstalled before the test returns.
  SetComponentRegistrar(Old);
  // In the last entry, 2 is the number of classes and 1 the numeric value of
  // axrIncludeDescendants.
  EXPECT_EQ(R.Calls, (std::vector<std::string>{"NoIcon TProbe", "Components Reports TPanel",
                                               "NonActiveX 2 1"}));
}

TEST(PanelProperties, PublishedDefaults) {
  TPanel P(nullptr);
  EXPECT_EQ(P.BevelOuter(), bvRaised);
  EXPECT_EQ(P.BevelInner(), bvNone);
  EXPECT_EQ(P.BevelWidth(), 1);
  EXPECT_EQ(P.Color(), clBtnFace);
  PPropInfo Color = GetPropInfo(TPanel::ClassInfo(), "Color");
  ASSERT_NE(Color, nullptr);
  EXPECT_EQ(Color->PropType, TColorTypeInfo());
  // The panel is untouched so far, so its colour must equal the default declared for the property.
  EXPECT_TRUE(IsDefaultPropValue(&P, Color));
  EXPECT_EQ(GetEnumProp(&P, "BevelOuter"), "bvRaised");
  // Writes by property name and value name, then reads through the ordinary getter to show that
  // both reach the same value.
  SetEnumProp(&P, "BevelOuter", "bvLowered");
  EXPECT_EQ(P.BevelOuter(), bvLowered);
  EXPECT_NE(GetPropInfo(TPanel::ClassInfo(), "Hint"), nullptr);
  EXPECT_NE(GetPropInfo(TPanel::ClassInfo(), "OnResize"), nullptr);
}

}  // namespace
