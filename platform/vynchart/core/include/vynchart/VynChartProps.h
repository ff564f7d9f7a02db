// The published property table of a chart class, shared by every class that
// publishes a chart (TVynChart here, the data-aware charts elsewhere), so that
// all of them list the chart's properties in one order.
#pragma once

#include "vcl/TypInfo.h"
#include "vynchart/VynChart.h"

// Everything a chart publishes after the data-aware chart's own two
// properties, in form-file order.
template <class C>
void PublishChartProperties(TClassBuilder<C>& P) {
  // Panel appearance, walls and titles
  P.Property("BackImage", &C::BackImage, &C::SetBackImage);
  // Default does not assign anything: it names the value that the form file may omit. It has to
  // equal what a new chart starts with, here FBackImageInside = false, or an omitted property
  // would come back different after loading.
  P.Property("BackImageInside", &C::BackImageInside, &C::SetBackImageInside).Default(false);
  P.Property("BackImageMode", &C::BackImageMode, &C::SetBackImageMode).Default(pbmStretch);
  P.Property("BackImageTransp", &C::BackImageTransp, &C::SetBackImageTransp).Default(false);
  P.Property("BackWall", &C::BackWall, &C::SetBackWall);
  P.Property("Border", &C::Border, &C::SetBorder);
  P.Property("BorderRound", &C::BorderRound, &C::SetBorderRound).Default(0);
  P.Property("BottomWall", &C::BottomWall, &C::SetBottomWall);
  P.Property("Foot", &C::Foot, &C::SetFoot);
  P.Property("Gradient", &C::Gradient, &C::SetGradient);
  P.Property("LeftWall", &C::LeftWall, &C::SetLeftWall);
  // The four margins share one getter and setter and differ only in the index, which follows left,
  // top, right, bottom and not the order of these lines. The defaults repeat FMargins = {3, 4, 3,
  // 4}, so index 3 gives 4 and index 0 gives 3; change both places together.
  P.IndexedProperty("MarginBottom", 3, &C::GetMargin, &C::SetMargin).Default(4);
  P.IndexedProperty("MarginLeft", 0, &C::GetMargin, &C::SetMargin).Default(3);
  P.IndexedProperty("MarginRight", 2, &C::GetMargin, &C::SetMargin).Default(3);
  P.IndexedProperty("MarginTop", 1, &C::GetMargin, &C::SetMargin).Default(4);
  P.Property("MarginUnits", &C::MarginUnits, &C::SetMarginUnits).Default(muPercent);
  P.Property("RightWall", &C::RightWall, &C::SetRightWall);
  P.Property("SubFoot", &C::SubFoot, &C::SetSubFoot);
  P.Property("SubTitle", &C::SubTitle, &C::SetSubTitle);
  P.Property("Title", &C::Title, &C::SetTitle);
  // Legend events
  P.Field("OnGetLegendPos", &C::OnGetLegendPos);
  // Chart events are public data members of TCustomChart, so they go through Field with a member
  // pointer, without a getter and setter pair.
  P.Field("OnGetLegendRect", &C::OnGetLegendRect);
  // Axes, legend, pages, series, tools and 3D
  P.Property("AxisBehind", &C::AxisBehind, &C::SetAxisBehind).Default(true);
  P.Property("AxisVisible", &C::AxisVisible, &C::SetAxisVisible).Default(true);
  P.Property("BottomAxis", &C::BottomAxis, &C::SetBottomAxis);
  // The default repeats the initial FChart3DPercent of 15, so a chart left at 15 writes nothing
  // while one set to 40 does. The setter's range is 1..100.
  P.Property("Chart3DPercent", &C::Chart3DPercent, &C::SetChart3DPercent).Default(15);
  P.Property("ClipPoints", &C::ClipPoints, &C::SetClipPoints).Default(true);
  // A sub-object has no simple default to compare with, so IsCustomAxesStored decides at writing
  // time whether this one goes into the file.
  P.Property("CustomAxes", &C::CustomAxes, &C::SetCustomAxes).Stored(&C::IsCustomAxesStored);
  P.Property("DepthAxis", &C::DepthAxis, &C::SetDepthAxis);
  P.Property("DepthTopAxis", &C::DepthTopAxis, &C::SetDepthTopAxis);
  P.Property("Frame", &C::Frame, &C::SetFrame);
  P.Property("LeftAxis", &C::LeftAxis, &C::SetLeftAxis);
  P.Property("Legend", &C::Legend, &C::SetLegend);
  P.Property("Pages", &C::Pages, &C::SetPages);
  P.Property("RightAxis", &C::RightAxis, &C::SetRightAxis);
  P.Property("SeriesGroups", &C::SeriesGroups, &C::SetSeriesGroups).Stored(&C::IsSeriesGroupsStored);
  // No setter is given, so the list object itself cannot be replaced through the property. Series
  // join and leave it through AddSeries and RemoveSeries.
  P.Property("SeriesList", &C::SeriesList);
  P.Property("Shadow", &C::Shadow, &C::SetShadow);
  P.Property("Tools", &C::Tools);
  P.Property("TopAxis", &C::TopAxis, &C::SetTopAxis);
  P.Property("View3D", &C::View3D, &C::SetView3D).Default(true);
  P.Property("View3DOptions", &C::View3DOptions, &C::SetView3DOptions);
  P.Property("View3DWalls", &C::View3DWalls, &C::SetView3DWalls).Default(true);
  // Chart events
  P.Field("OnAddSeries", &C::OnAddSeries);
  P.Field("OnAfterDraw", &C::OnAfterDraw);
  P.Field("OnBeforeDrawAxes", &C::OnBeforeDrawAxes);
  P.Field("OnBeforeDrawChart", &C::OnBeforeDrawChart);
  P.Field("OnBeforeDrawSeries", &C::OnBeforeDrawSeries);
  P.Field("OnGetAxisLabel", &C::OnGetAxisLabel);
  P.Field("OnGetLegendText", &C::OnGetLegendText);
  P.Field("OnGetNextAxisLabel", &C::OnGetNextAxisLabel);
  P.Field("OnPageChange", &C::OnPageChange);
  P.Field("OnRemoveSeries", &C::OnRemoveSeries);
  // Panel and control properties
  P.Property("BevelInner", &C::BevelInner, &C::SetBevelInner).Default(bvNone);
  P.Property("BevelWidth", &C::BevelWidth, &C::SetBevelWidth).Default(1);
  P.Property("BevelOuter", &C::BevelOuter, &C::SetBevelOuter).Default(bvNone);
  P.Property("BorderWidth", &C::BorderWidth, &C::SetBorderWidth).Default(0);
  // The type information is passed explicitly so that the property is treated as a colour. Both
  // conditions apply on writing: IsColorStored must agree and the value must differ from clWhite.
  P.Property("Color", TColorTypeInfo(), &C::Color, &C::SetColor)
      .Default(clWhite)
      .Stored(&C::IsColorStored);
  P.Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(false);
  P.Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true);
  P.Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu);
  // NoDefault leaves the decision to IsShowHintStored alone, so an explicit false can be written
  // as well as true.
  P.Property("ShowHint", &C::ShowHint, &C::SetShowHint).NoDefault().Stored(&C::IsShowHintStored);
  // Control events
  P.Property("OnEnter", &C::OnEnter, &C::SetOnEnter);
  // Unlike the chart events above, these handlers are reached through accessor pairs of
  // TCustomVynPanel, hence Property and not Field.
  P.Property("OnExit", &C::OnExit, &C::SetOnExit);
  P.Property("OnResize", &C::OnResize, &C::SetOnResize);
}
