// Components, sub-objects and editors that the design-time tests edit.
#pragma once

#include <string>
#include <vector>

#include "designide/DesignEditors.h"
#include "designide/FormDesigner.h"
#include "vcl/Classes.h"
#include "vcl/Graphics.h"

VCL_ENUM(TWidgetKind, std::uint8_t, wkPlain, wkRound, wkSquare)
VCL_ENUM(TWidgetOption, std::uint8_t, woBorder, woShadow, woGlow)
VCL_SET_NAME(TWidgetOptions, TWidgetOption);

class TTestFont : public TPersistent {
  VCL_DECLARE_CLASS(TTestFont, TPersistent)
 public:
  std::string Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t Value) { FSize = Value; }

 private:
  std::string FName = "Sans";
  // Equals the default published for Size, so a new font is at its default.
  std::int32_t FSize = 10;
};

// Adds no members, only a distinct class, so TWidget has a sub-object of a derived type beside one
// of the base type.
class TTestBigFont : public TTestFont {
  VCL_DECLARE_CLASS(TTestBigFont, TTestFont)
};

// A component that publishes only some of TWidget's names, with other types.
class TGadget : public TComponent {
  VCL_DECLARE_CLASS(TGadget, TComponent)
 public:
  using TComponent::TComponent;
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t Value) { FWidth = Value; }
  // Height is text here but an integer in TWidget, while Width is an integer in both, so the same
  // name can stand for matching or differing types.
  std::string Height() const { return FHeight; }
  void SetHeight(const std::string& Value) { FHeight = Value; }

 private:
  std::int32_t FWidth = 100;
  std::string FHeight = "tall";
};

// The main component under test, with properties of many kinds: numbers, text, enum, set,
// sub-objects, a component reference and an event.
class TWidget : public TComponent {
  VCL_DECLARE_CLASS(TWidget, TComponent)
 public:
  explicit TWidget(TComponent* AOwner);
  ~TWidget() override;

  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t Value) { FWidth = Value; }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t Value) { FHeight = Value; }
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  TWidgetKind Kind() const { return FKind; }
  void SetKind(TWidgetKind Value) { FKind = Value; }
  TWidgetOptions Options() const { return FOptions; }
  void SetOptions(TWidgetOptions Value) { FOptions = Value; }
  double Ratio() const { return FRatio; }
  void SetRatio(double Value) { FRatio = Value; }
  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  TTestFont* Font() const { return FFont; }
  // Passes Value to the widget's own font through Assign and leaves the FFont pointer as it is, so
  // the caller keeps ownership of Value. BigFont and Lines work the same way.
  void SetFont(TTestFont* Value) { FFont->Assign(Value); }
  TTestBigFont* BigFont() const { return FBigFont; }
  void SetBigFont(TTestBigFont* Value) { FBigFont->Assign(Value); }
  TStrings* Lines() const { return FLines; }
  void SetLines(TStrings* Value) { FLines->Assign(Value); }
  TGadget* Buddy() const { return FBuddy; }
  // Stores the pointer without taking ownership; null means no buddy, and the gadget has to live
  // as long as it is used through here.
  void SetBuddy(TGadget* Value) { FBuddy = Value; }
  std::int32_t Serial() const { return FSerial; }  // read-only

  // Public because the class information publishes it as a field, by member pointer, not through a
  // getter and setter.
  TNotifyEvent FOnClick;

 private:
  std::int32_t FWidth = 100;
  std::int32_t FHeight = 50;
  std::string FCaption;
  TColor FColor = clWhite;
  TWidgetKind FKind = wkPlain;
  TWidgetOptions FOptions;
  double FRatio = 1.5;
  bool FActive = false;
  TTestFont* FFont;
  TTestBigFont* FBigFont;
  TStringList* FLines;
  TGadget* FBuddy = nullptr;
  // Nothing changes this value, so Serial reads 7 for each widget.
  std::int32_t FSerial = 7;
};

// Inherits everything from TWidget and serves as the descendant in tests that tell a class from
// the classes derived from it.
class TFancyWidget : public TWidget {
  VCL_DECLARE_CLASS(TFancyWidget, TWidget)
 public:
  using TWidget::TWidget;
};

// A persistent class that is not a component, so the palette has to refuse it.
class TNotAComponent : public TPersistent {
  VCL_DECLARE_CLASS(TNotAComponent, TPersistent)
};

// The form being designed, with published handlers for events.
class TTestForm : public TComponent {
  VCL_DECLARE_CLASS(TTestForm, TComponent)
 public:
  using TComponent::TComponent;
  // Keeps the senders in the order of the calls, so a test can see that the handler ran and for
  // whom.
  void WidgetClick(TObject* Sender) { Clicked.push_back(Sender); }
  void OtherClick(TObject* Sender) { (void)Sender; }
  // Takes a number instead of a sender, so its signature does not fit a notify event.
  void Resized(std::int32_t Width) { (void)Width; }
  std::vector<TObject*> Clicked;
};

// A designer that records what editors tell it.
class TRecordingDesigner : public TFormDesigner {
 public:
  using TFormDesigner::TFormDesigner;
  // Notes the call and then runs the inherited method, so the designer's own bookkeeping still
  // takes place.
  void Modified() override {
    Calls.push_back("Modified");
    TFormDesigner::Modified();
  }
  std::vector<std::string> Calls;
};

// Distinct property editors for the matching rules.
#define TEST_PROPERTY_EDITOR(Name_)           \
  class Name_ : public TPropertyEditor {      \
    VCL_DECLARE_CLASS(Name_, TPropertyEditor) \
   public:                                    \
    using TPropertyEditor::TPropertyEditor;   \
  }
// The macro leaves out the closing semicolon, which is given here. An editor added this way also
// needs its VCL_IMPLEMENT_CLASS line in the source file.
TEST_PROPERTY_EDITOR(TEditorA);
TEST_PROPERTY_EDITOR(TEditorB);
TEST_PROPERTY_EDITOR(TEditorC);

// These three component editors differ in nothing but their class, which is enough to see which
// one a lookup picks.
class TWidgetEditor : public TComponentEditor {
  VCL_DECLARE_CLASS(TWidgetEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
};
class TFancyWidgetEditor : public TComponentEditor {
  VCL_DECLARE_CLASS(TFancyWidgetEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
};
class TOtherWidgetEditor : public TComponentEditor {
  VCL_DECLARE_CLASS(TOtherWidgetEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
};
