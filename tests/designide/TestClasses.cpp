/*
 * Fills in the class information through which the design-time tests reach these classes by name.
 * A VCL_IMPLEMENT_CLASS body publishes properties, fields and event handlers, and an empty one
 * adds nothing of its own. The defaults given here repeat the initial values in the header and
 * have to change together with them.
 */
#include "TestClasses.h"

VCL_IMPLEMENT_CLASS(TTestFont) {
  Published.Property("Name", &TTestFont::Name, &TTestFont::SetName);
  Published.Property("Size", &TTestFont::Size, &TTestFont::SetSize).Default(10);
}
VCL_IMPLEMENT_CLASS(TTestBigFont) {}

// The three sub-objects are created here and belong to the widget for its whole life.
TWidget::TWidget(TComponent* AOwner)
    : TComponent(AOwner), FFont(new TTestFont), FBigFont(new TTestBigFont), FLines(new TStringList) {}

// Buddy is not deleted, because the widget only refers to it.
TWidget::~TWidget() {
  delete FFont;
  delete FBigFont;
  delete FLines;
}

VCL_IMPLEMENT_CLASS(TWidget) {
  Published.Property("Width", &TWidget::Width, &TWidget::SetWidth).Default(100);
  Published.Property("Height", &TWidget::Height, &TWidget::SetHeight).Default(50);
  Published.Property("Caption", &TWidget::Caption, &TWidget::SetCaption);
  Published.Property("Color", TColorTypeInfo(), &TWidget::Color, &TWidget::SetColor).Default(clWhite);
  Published.Property("Kind", &TWidget::Kind, &TWidget::SetKind).Default(wkPlain);
  Published.Property("Options", &TWidget::Options, &TWidget::SetOptions).Default(TWidgetOptions{});
  Published.Property("Ratio", &TWidget::Ratio, &TWidget::SetRatio);
  Published.Property("Active", &TWidget::Active, &TWidget::SetActive).Default(false);
  Published.Property("Font", &TWidget::Font, &TWidget::SetFont);
  Published.Property("BigFont", &TWidget::BigFont, &TWidget::SetBigFont);
  Published.Property("Lines", &TWidget::Lines, &TWidget::SetLines);
  Published.Property("Buddy", &TWidget::Buddy, &TWidget::SetBuddy);
  // Published without a setter, which makes it read-only.
  Published.Property("Serial", &TWidget::Serial);
  Published.Field("OnClick", &TWidget::FOnClick);
}
VCL_IMPLEMENT_CLASS(TFancyWidget) {}

VCL_IMPLEMENT_CLASS(TGadget) {
  Published.Property("Width", &TGadget::Width, &TGadget::SetWidth);
  Published.Property("Height", &TGadget::Height, &TGadget::SetHeight);
}
VCL_IMPLEMENT_CLASS(TNotAComponent) {}

VCL_IMPLEMENT_CLASS(TTestForm) {
  // The text is the name by which an event value refers to the handler.
  Published.Method("WidgetClick", &TTestForm::WidgetClick);
  Published.Method("OtherClick", &TTestForm::OtherClick);
  Published.Method("Resized", &TTestForm::Resized);
}

VCL_IMPLEMENT_CLASS(TEditorA) {}
VCL_IMPLEMENT_CLASS(TEditorB) {}
VCL_IMPLEMENT_CLASS(TEditorC) {}
VCL_IMPLEMENT_CLASS(TWidgetEditor) {}
VCL_IMPLEMENT_CLASS(TFancyWidgetEditor) {}
VCL_IMPLEMENT_CLASS(TOtherWidgetEditor) {}
