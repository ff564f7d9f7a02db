object SalesChartsForm: TSalesChartsForm
  Left = 0
  Top = 0
  Width = 820
  Height = 1160
  Caption = 'Regional Sales 2024'
  object Connection: TSQLiteConnection
    DatabaseName = '../sales.db'
  end
  object RegionQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT r.region_id, r.region, r.manager,'
      '       printf(''%,d'', CAST(round(SUM(s.amount)) AS INTEGER)) AS revenue,'
      '       printf(''%,d'', SUM(s.units)) AS units'
      'FROM regions r'
      'JOIN sales s ON s.region_id = r.region_id'
      'WHERE s.year = 2024'
      'GROUP BY r.region_id'
      'ORDER BY r.region_id')
  end
  object RegionSource: TDataSource
    DataSet = RegionQuery
  end
  object MonthQuery: TSQLiteQuery
    Connection = Connection
    DataSource = RegionSource
    SQL.Strings = (
      'SELECT m.short_name AS month, round(SUM(s.amount) / 1000.0, 1) AS revenue'
      'FROM sales s'
      'JOIN months m ON m.month = s.month'
      'WHERE s.year = 2024 AND s.region_id = :region_id'
      'GROUP BY s.month'
      'ORDER BY s.month')
  end
  object ShareQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT r.region, round(SUM(s.amount) / 1000.0, 1) AS revenue'
      'FROM sales s'
      'JOIN regions r ON r.region_id = s.region_id'
      'WHERE s.year = 2024'
      'GROUP BY r.region_id'
      'ORDER BY r.region_id')
  end
  object SalesReport: TQuickRep
    DataSet = RegionQuery
    Font.Height = -12
    Font.Name = 'DejaVu Sans'
    Page.LeftMargin = 15
    Page.RightMargin = 15
    Page.TopMargin = 12
    Page.BottomMargin = 12
    ReportTitle = 'Regional Sales 2024'
    object PageHeaderBand: TQRBand
      BandType = rbPageHeader
      Frame.DrawBottom = True
      Frame.Color = clGray
      Size.Height = 12
      object CompanyLabel: TQRLabel
        Font.Height = -15
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        Font.Color = clNavy
        ParentFont = False
        Size.Height = 7
        Size.Left = 0
        Size.Top = 2
        Size.Width = 110
        Caption = 'Northwind Outdoor Supply'
      end
      object PageNumberData: TQRSysData
        Alignment = taRightJustify
        Size.Height = 6
        Size.Left = 140
        Size.Top = 3
        Size.Width = 26
        Data = qrsPageNumber
        Text = 'Page '
      end
      object PageCountData: TQRSysData
        Size.Height = 6
        Size.Left = 167
        Size.Top = 3
        Size.Width = 13
        Data = qrsPageCount
        Text = 'of '
      end
    end
    object TitleBand: TQRBand
      BandType = rbTitle
      Size.Height = 26
      object TitleLabel: TQRLabel
        Font.Height = -27
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        Font.Color = clNavy
        ParentFont = False
        Size.Height = 11
        Size.Left = 0
        Size.Top = 5
        Size.Width = 180
        Caption = 'Regional Sales 2024'
      end
      object SubtitleLabel: TQRLabel
        Font.Height = -13
        Font.Name = 'DejaVu Sans'
        Font.Color = clGray
        ParentFont = False
        Size.Height = 6
        Size.Left = 0
        Size.Top = 17
        Size.Width = 130
        Caption = 'Monthly revenue of each region, all products and channels'
      end
    end
    object RegionBand: TQRBand
      BandType = rbDetail
      Size.Height = 84
      object RegionText: TQRDBText
        Font.Height = -16
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        Font.Color = clNavy
        ParentFont = False
        Size.Height = 7
        Size.Left = 0
        Size.Top = 2
        Size.Width = 60
        DataSet = RegionQuery
        DataField = 'region'
      end
      object ManagerText: TQRDBText
        Font.Color = clGray
        ParentFont = False
        Size.Height = 6
        Size.Left = 60
        Size.Top = 3
        Size.Width = 60
        DataSet = RegionQuery
        DataField = 'manager'
      end
      object RevenueLabel: TQRLabel
        Alignment = taRightJustify
        Font.Color = clGray
        ParentFont = False
        Size.Height = 6
        Size.Left = 118
        Size.Top = 3
        Size.Width = 32
        Caption = 'Revenue EUR'
      end
      object RevenueText: TQRDBText
        Alignment = taRightJustify
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 6
        Size.Left = 150
        Size.Top = 3
        Size.Width = 30
        DataSet = RegionQuery
        DataField = 'revenue'
      end
      object RegionChart: TQRChart
        Size.Height = 70
        Size.Left = 0
        Size.Top = 11
        Size.Width = 180
        object RegionBarChart: TQRDBChart
          Title.Lines.Strings = (
            'Revenue by month, thousand EUR')
          Legend.Visible = False
          View3D = False
          object MonthSeries: TVynBarSeries
            DataSource = MonthQuery
            Title = 'Revenue'
            XLabelsSource = 'month'
            YValues.ValueSource = 'revenue'
          end
        end
      end
    end
    object SummaryBand: TQRBand
      BandType = rbSummary
      Size.Height = 100
      object ShareLabel: TQRLabel
        Font.Height = -16
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        Font.Color = clNavy
        ParentFont = False
        Size.Height = 7
        Size.Left = 0
        Size.Top = 4
        Size.Width = 180
        Caption = 'Share of revenue by region'
      end
      object ShareChart: TQRChart
        Size.Height = 85
        Size.Left = 0
        Size.Top = 13
        Size.Width = 180
        VynPrintMethod = qtmBitmap
        object SharePieChart: TQRDBChart
          Title.Lines.Strings = (
            'Revenue 2024, thousand EUR')
          object ShareSeries: TVynPieSeries
            DataSource = ShareQuery
            Title = 'Revenue'
            XLabelsSource = 'region'
            YValues.ValueSource = 'revenue'
          end
        end
      end
    end
  end
end
