object W1Form: TForm
  Width = 820
  Height = 1160
  Caption = 'W1: four bar charts a page'
  object Connection: TSQLiteConnection
    DatabaseName = '../w1.db'
  end
  object PageQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT c AS c1, c + 1 AS c2, c + 2 AS c3, c + 3 AS c4,'
      '       ''Region '' || c AS title1, ''Region '' || (c + 1) AS title2,'
      '       ''Region '' || (c + 2) AS title3, ''Region '' || (c + 3) AS title4'
      'FROM w1_charts'
      'WHERE c % 4 = 1 AND c <= 4 * :pages'
      'ORDER BY c')
    Params = <
      item
        Name = 'pages'
        DataType = ftInteger
        Value = '2'
      end>
  end
  object PageSource: TDataSource
    DataSet = PageQuery
  end
  object BarQuery1: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT month, value FROM w1_bars WHERE c = :c1 ORDER BY i')
    DataSource = PageSource
  end
  object BarQuery2: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT month, value FROM w1_bars WHERE c = :c2 ORDER BY i')
    DataSource = PageSource
  end
  object BarQuery3: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT month, value FROM w1_bars WHERE c = :c3 ORDER BY i')
    DataSource = PageSource
  end
  object BarQuery4: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT month, value FROM w1_bars WHERE c = :c4 ORDER BY i')
    DataSource = PageSource
  end
  object W1Report: TQuickRep
    DataSet = PageQuery
    Font.Height = -12
    Font.Name = 'DejaVu Sans'
    Page.LeftMargin = 10.0
    Page.TopMargin = 20.0
    Page.RightMargin = 10.0
    Page.BottomMargin = 10.0
    ParentFont = False
    ReportTitle = 'W1'
    object PageBand: TQRBand
      BandType = rbDetail
      Size.Height = 140.0
      object Title1: TQRDBText
        Size.Height = 5.0
        Size.Left = 0.0
        Size.Top = 1.0
        Size.Width = 90.0
        Alignment = taCenter
        AutoSize = False
        Font.Size = 10
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = PageQuery
        DataField = 'title1'
      end
      object Chart1: TQRChart
        Size.Height = 54.0
        Size.Left = 0.0
        Size.Top = 6.0
        Size.Width = 90.0
        object BarChart1: TQRDBChart
          Title.Visible = False
          Frame.Visible = False
          Legend.Alignment = laBottom
          View3D = False
          LeftAxis.Automatic = False
          LeftAxis.Minimum = 0.0
          LeftAxis.Maximum = 60.0
          LeftAxis.Increment = 10.0
          LeftAxis.Grid.Color = $00C8C8C8
          LeftAxis.Grid.Weight = 0.5
          LeftAxis.LabelsFont.Size = 7
          BottomAxis.Grid.Visible = False
          BottomAxis.LabelsFont.Size = 7
          object Bars1: TVynBarSeries
            DataSource = BarQuery1
            Title = 'Sales'
            BarPen.Visible = False
            BarWidthPercent = 60
            SeriesColor = $00C47244
            XLabelsSource = 'month'
            YValues.ValueSource = 'value'
          end
        end
      end
      object Title2: TQRDBText
        Size.Height = 5.0
        Size.Left = 100.0
        Size.Top = 1.0
        Size.Width = 90.0
        Alignment = taCenter
        AutoSize = False
        Font.Size = 10
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = PageQuery
        DataField = 'title2'
      end
      object Chart2: TQRChart
        Size.Height = 54.0
        Size.Left = 100.0
        Size.Top = 6.0
        Size.Width = 90.0
        object BarChart2: TQRDBChart
          Title.Visible = False
          Frame.Visible = False
          Legend.Alignment = laBottom
          View3D = False
          LeftAxis.Automatic = False
          LeftAxis.Minimum = 0.0
          LeftAxis.Maximum = 60.0
          LeftAxis.Increment = 10.0
          LeftAxis.Grid.Color = $00C8C8C8
          LeftAxis.Grid.Weight = 0.5
          LeftAxis.LabelsFont.Size = 7
          BottomAxis.Grid.Visible = False
          BottomAxis.LabelsFont.Size = 7
          object Bars2: TVynBarSeries
            DataSource = BarQuery2
            Title = 'Sales'
            BarPen.Visible = False
            BarWidthPercent = 60
            SeriesColor = $00C47244
            XLabelsSource = 'month'
            YValues.ValueSource = 'value'
          end
        end
      end
      object Title3: TQRDBText
        Size.Height = 5.0
        Size.Left = 0.0
        Size.Top = 71.0
        Size.Width = 90.0
        Alignment = taCenter
        AutoSize = False
        Font.Size = 10
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = PageQuery
        DataField = 'title3'
      end
      object Chart3: TQRChart
        Size.Height = 54.0
        Size.Left = 0.0
        Size.Top = 76.0
        Size.Width = 90.0
        object BarChart3: TQRDBChart
          Title.Visible = False
          Frame.Visible = False
          Legend.Alignment = laBottom
          View3D = False
          LeftAxis.Automatic = False
          LeftAxis.Minimum = 0.0
          LeftAxis.Maximum = 60.0
          LeftAxis.Increment = 10.0
          LeftAxis.Grid.Color = $00C8C8C8
          LeftAxis.Grid.Weight = 0.5
          LeftAxis.LabelsFont.Size = 7
          BottomAxis.Grid.Visible = False
          BottomAxis.LabelsFont.Size = 7
          object Bars3: TVynBarSeries
            DataSource = BarQuery3
            Title = 'Sales'
            BarPen.Visible = False
            BarWidthPercent = 60
            SeriesColor = $00C47244
            XLabelsSource = 'month'
            YValues.ValueSource = 'value'
          end
        end
      end
      object Title4: TQRDBText
        Size.Height = 5.0
        Size.Left = 100.0
        Size.Top = 71.0
        Size.Width = 90.0
        Alignment = taCenter
        AutoSize = False
        Font.Size = 10
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = PageQuery
        DataField = 'title4'
      end
      object Chart4: TQRChart
        Size.Height = 54.0
        Size.Left = 100.0
        Size.Top = 76.0
        Size.Width = 90.0
        object BarChart4: TQRDBChart
          Title.Visible = False
          Frame.Visible = False
          Legend.Alignment = laBottom
          View3D = False
          LeftAxis.Automatic = False
          LeftAxis.Minimum = 0.0
          LeftAxis.Maximum = 60.0
          LeftAxis.Increment = 10.0
          LeftAxis.Grid.Color = $00C8C8C8
          LeftAxis.Grid.Weight = 0.5
          LeftAxis.LabelsFont.Size = 7
          BottomAxis.Grid.Visible = False
          BottomAxis.LabelsFont.Size = 7
          object Bars4: TVynBarSeries
            DataSource = BarQuery4
            Title = 'Sales'
            BarPen.Visible = False
            BarWidthPercent = 60
            SeriesColor = $00C47244
            XLabelsSource = 'month'
            YValues.ValueSource = 'value'
          end
        end
      end
    end
  end
end
