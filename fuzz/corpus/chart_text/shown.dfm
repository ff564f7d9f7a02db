object QRDBChart1: TQRDBChart
  Left = -1
  Top = -1
  Width = 1
  Height = 1
  Title.Lines.Strings = (
    'TQRChart')
  object Series1: TVynBarSeries
    SeriesColor = 10975566
    XValues.Name = 'X'
    XValues.Order = loAscending
    YValues.Name = 'Y'
    YValues.Order = loNone
    Points = (
      0.0
      3.0
      536870912
      'North'
      1.0
      5.0
      536870912
      'South'
      2.0
      -2.0
      536870912
      'East')
  end
  object Series2: TVynLineSeries
    SeriesColor = 2854642
    XValues.Name = 'X'
    XValues.Order = loAscending
    YValues.Name = 'Y'
    YValues.Order = loNone
    Points = (
      0.0
      1.5
      536870912
      ''
      2.0
      4.0
      536870912
      '')
  end
  object Target: TVynColorLineTool
  end
end
