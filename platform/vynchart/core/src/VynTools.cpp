/*
 * Implements chart tools that attach to a chart and ask it to redraw when they change. The base
 * class holds the link to the parent chart, and the setters of the line and annotation tools hand
 * its Changed method on as their callback. Pens, brushes and fonts are objects owned by the tool,
 * whose change events lead to the same method. Copying runs from the derived class down to the
 * base, which sends the closing notification.
 */
#include "vynchart/VynTools.h"

#include "VynInternal.h"
#include "vynchart/VynChart.h"

// ---------------------------------------------------------------------------
// TVynCustomTool

VCL_IMPLEMENT_CLASS(TVynCustomTool) {
  Published.Property("Active", &TVynCustomTool::Active, &TVynCustomTool::SetActive).Default(true);
}

TVynCustomTool::TVynCustomTool(TComponent* AOwner) : TComponent(AOwner) {}

// Derived destructors have already run here, so RemoveTool sees only the TVynCustomTool part of
// the object.
TVynCustomTool::~TVynCustomTool() {
  if (FParentChart) FParentChart->RemoveTool(this);
}

// Without a parent chart this does nothing, so properties can be set before the tool is attached.
void TVynCustomTool::Changed() {
  if (FParentChart) FParentChart->Invalidate();
}

void TVynCustomTool::SetActive(bool Value) {
  VynSet(FActive, Value, [this] { Changed(); });
}

void TVynCustomTool::AttachToChart(TCustomChart* Chart) {
  // Stops early so that attaching to the current chart doesn't remove the tool and add it again.
  if (Chart == FParentChart) return;
  if (FParentChart) FParentChart->RemoveTool(this);
  // A null Chart leaves the tool detached after the removal above.
  if (Chart) Chart->AddTool(this);
}

TComponent* TVynCustomTool::GetParentComponent() const { return FParentChart; }

void TVynCustomTool::SetParentComponent(TComponent* Value) {
  // A parent that is not a chart casts to null, which detaches the tool from its present chart.
  AttachToChart(dynamic_cast<TCustomChart*>(Value));
}

void TVynCustomTool::Assign(TPersistent* Source) {
  auto* T = dynamic_cast<TVynCustomTool*>(Source);
  if (!T) return TComponent::Assign(Source);
  // Written directly rather than through SetActive, as the Changed call below covers this field
  // and those a derived Assign has copied.
  FActive = T->FActive;
  Changed();
}

// ---------------------------------------------------------------------------
// TVynColorLineTool

VCL_IMPLEMENT_CLASS(TVynColorLineTool) {
  Published.Property("Axis", &TVynColorLineTool::Axis, &TVynColorLineTool::SetAxis)
      .Default(claLeftAxis);
  Published.Property("Pen", &TVynColorLineTool::Pen, &TVynColorLineTool::SetPen);
  Published.Property("Value", &TVynColorLineTool::Value, &TVynColorLineTool::SetValue);
}

TVynColorLineTool::TVynColorLineTool(TComponent* AOwner)
    : TVynCustomTool(AOwner), FPen(new TChartPen) {
  FPen->SetColor(RGB(0xC6, 0x28, 0x28));
  FPen->SetWidth(2);
  FPen->SetStyle(psDash);
  MarkDefaults({FPen});
  // Hooked up after the initial colour, width and style, so those settings don't reach Changed.
  FPen->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
}
TVynColorLineTool::~TVynColorLineTool() { delete FPen; }

void TVynColorLineTool::SetAxis(TColorLineAxis Value) {
  VynSet(FAxis, Value, [this] { Changed(); });
}
void TVynColorLineTool::SetValue(double Value) {
  VynSet(FValue, Value, [this] { Changed(); });
}
// Copies into the tool's own pen; FPen itself is never replaced, which keeps the OnChange handler
// in place.
void TVynColorLineTool::SetPen(TChartPen* Value) { FPen->Assign(Value); }

void TVynColorLineTool::Assign(TPersistent* Source) {
  if (auto* T = dynamic_cast<TVynColorLineTool*>(Source)) {
    FAxis = T->FAxis;
    FValue = T->FValue;
    FPen->Assign(T->FPen);
  }
  // Runs for other sources too: assigning an annotation tool to a line tool skips the block above
  // and copies just Active.
  TVynCustomTool::Assign(Source);
}

// ---------------------------------------------------------------------------
// TVynAnnotationTool

VCL_IMPLEMENT_CLASS(TVynAnnotationTool) {
  Published.Property("Brush", &TVynAnnotationTool::Brush, &TVynAnnotationTool::SetBrush);
  Published.Property("Font", &TVynAnnotationTool::Font, &TVynAnnotationTool::SetFont);
  Published.Property("Frame", &TVynAnnotationTool::Frame, &TVynAnnotationTool::SetFrame);
  Published.Property("Left", &TVynAnnotationTool::Left, &TVynAnnotationTool::SetLeft).Default(-1);
  Published.Property("Position", &TVynAnnotationTool::Position, &TVynAnnotationTool::SetPosition)
      .Default(ppLeftTop);
  Published.Property("Text", &TVynAnnotationTool::Text, &TVynAnnotationTool::SetText);
  Published.Property("Top", &TVynAnnotationTool::Top, &TVynAnnotationTool::SetTop).Default(-1);
}

TVynAnnotationTool::TVynAnnotationTool(TComponent* AOwner)
    : TVynCustomTool(AOwner),
      FFont(NewChartFont(8, VynColors::Title, false)),
      FBrush(new TChartBrush),
      FFrame(new TChartPen) {
  FBrush->SetColor(VynColors::MarkBack);
  FFrame->SetColor(VynColors::Frame);
  MarkDefaults({FBrush, FFrame});
  // The element type is spelled out because the three pointers differ in type and a bare braced
  // list would not deduce one.
  for (TGraphicsObject* G : std::initializer_list<TGraphicsObject*>{FFont, FBrush, FFrame})
    G->OnChange = TNotifyEvent([this](TObject*) { Changed(); });
}

TVynAnnotationTool::~TVynAnnotationTool() {
  delete FFont;
  delete FBrush;
  delete FFrame;
}

void TVynAnnotationTool::SetText(const std::string& Value) {
  VynSet(FText, Value, [this] { Changed(); });
}
void TVynAnnotationTool::SetPosition(TAnnotationPosition Value) {
  VynSet(FPosition, Value, [this] { Changed(); });
}
void TVynAnnotationTool::SetLeft(int Value) {
  VynSet(FLeft, Value, [this] { Changed(); });
}
void TVynAnnotationTool::SetTop(int Value) {
  VynSet(FTop, Value, [this] { Changed(); });
}
void TVynAnnotationTool::SetFont(TFont* Value) { FFont->Assign(Value); }
void TVynAnnotationTool::SetBrush(TBrush* Value) { FBrush->Assign(Value); }
void TVynAnnotationTool::SetFrame(TChartPen* Value) { FFrame->Assign(Value); }

void TVynAnnotationTool::Assign(TPersistent* Source) {
  if (auto* T = dynamic_cast<TVynAnnotationTool*>(Source)) {
    FText = T->FText;
    FPosition = T->FPosition;
    FLeft = T->FLeft;
    FTop = T->FTop;
    // Copies the contents, so each tool keeps its own font, brush and frame to delete.
    FFont->Assign(T->FFont);
    FBrush->Assign(T->FBrush);
    FFrame->Assign(T->FFrame);
  }
  TVynCustomTool::Assign(Source);
}
