object QRDBChart1: TQRDBChart
  Left = -1
  Top = -1
  Width = 1
  Height = 1
  Title.Lines.Strings = (
    'Sales by region'
    'second line')
  object Share: TVynPieSeries
    Points = (
      0.0
      30.0
      255
      'North'
      1.0
      70.0
      536870912
      'South')
  end
  object Area: TVynAreaSeries
    Points = (
      0.0
      1.0
      536870912
      ''
      1.0
      2.0
      536870912
      ''
      5.0
      -3.0
      536870912
      'x')
  end
  object Dots: TVynPointSeries
    DataSource = ReportForm.SalesQuery
  end
  object Target: TVynColorLineTool
  end
end
