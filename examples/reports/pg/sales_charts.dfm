object SalesChartsForm: TSalesChartsForm
  Width = 820
  Height = 1160
  Caption = 'Regional Sales 2024'
  object Connection: TPgConnection
    ConnectionString = 'dbname=sales'
  end
  object RegionQuery: TPgQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT r.region_id, r.region, r.manager,'
      '       SUM(s.amount) AS revenue,'
      '       to_char(SUM(s.units), ''FM999,999,999,990'') AS units'
      'FROM regions r'
      'JOIN sales s ON s.region_id = r.region_id'
      'WHERE s.year = 2024'
      'GROUP BY r.region_id'
      'ORDER BY r.region_id')
  end
  object RegionSource: TDataSource
    DataSet = RegionQuery
  end
  object MonthQuery: TPgQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT m.short_name AS month,'
      '       round((SUM(s.amount) / 1000.0)::numeric, 1)::float8 AS re' +
      'venue'
      'FROM sales s'
      'JOIN months m ON m.month = s.month'
      'WHERE s.year = 2024 AND s.region_id = :region_id'
      'GROUP BY m.month'
      'ORDER BY m.month')
    DataSource = RegionSource
  end
  object ShareQuery: TPgQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT r.region, round((SUM(s.amount) / 1000.0)::numeric, 1)::fl' +
      'oat8 AS revenue'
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
    Page.LeftMargin = 15.0
    Page.TopMargin = 12.0
    Page.RightMargin = 15.0
    Page.BottomMargin = 12.0
    ParentFont = False
    ReportTitle = 'Regional Sales 2024'
    object PageHeaderBand: TQRBand
      BandType = rbPageHeader
      Frame.Color = clGray
      Frame.DrawBottom = True
      Size.Height = 12.0
      object CompanyLabel: TQRLabel
        Size.Height = 7.0
        Size.Top = 2.0
        Size.Width = 110.0
        AutoSize = False
        Font.Color = clNavy
        Font.Height = -15
        Font.Style = [fsBold]
        ParentFont = False
        Caption = 'Northwind Outdoor Supply'
      end
      object PageNumberData: TQRSysData
        Size.Height = 6.0
        Size.Left = 140.0
        Size.Top = 3.0
        Size.Width = 26.0
        Alignment = taRightJustify
        Data = qrsPageNumber
        Text = 'Page '
      end
      object PageCountData: TQRSysData
        Size.Height = 6.0
        Size.Left = 167.0
        Size.Top = 3.0
        Size.Width = 13.0
        Data = qrsPageCount
        Text = 'of '
      end
    end
    object TitleBand: TQRBand
      Size.Height = 26.0
      object TitleLabel: TQRLabel
        Size.Height = 11.0
        Size.Top = 5.0
        Size.Width = 180.0
        AutoSize = False
        Font.Color = clNavy
        Font.Height = -27
        Font.Style = [fsBold]
        ParentFont = False
        Caption = 'Regional Sales 2024'
      end
      object SubtitleLabel: TQRLabel
        Size.Height = 6.0
        Size.Top = 17.0
        Size.Width = 130.0
        AutoSize = False
        Font.Color = clGray
        Font.Height = -13
        ParentFont = False
        Caption = 'Monthly revenue of each region, all products and channels'
      end
    end
    object RegionBand: TQRBand
      BandType = rbDetail
      Size.Height = 84.0
      object RegionText: TQRDBText
        Size.Height = 7.0
        Size.Top = 2.0
        Size.Width = 60.0
        Font.Color = clNavy
        Font.Height = -16
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = RegionQuery
        DataField = 'region'
      end
      object ManagerText: TQRDBText
        Size.Height = 6.0
        Size.Left = 60.0
        Size.Top = 3.0
        Size.Width = 60.0
        Font.Color = clGray
        ParentFont = False
        DataSet = RegionQuery
        DataField = 'manager'
      end
      object RevenueLabel: TQRLabel
        Size.Height = 6.0
        Size.Left = 118.0
        Size.Top = 3.0
        Size.Width = 32.0
        Alignment = taRightJustify
        AutoSize = False
        Font.Color = clGray
        ParentFont = False
        Caption = 'Revenue EUR'
      end
      object RevenueText: TQRDBText
        Size.Height = 6.0
        Size.Left = 150.0
        Size.Top = 3.0
        Size.Width = 30.0
        Alignment = taRightJustify
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = RegionQuery
        DataField = 'revenue'
        Mask = '#,##0'
      end
      object RegionChart: TQRChart
        Size.Height = 70.0
        Size.Top = 11.0
        Size.Width = 180.0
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
      Size.Height = 100.0
      object ShareLabel: TQRLabel
        Size.Height = 7.0
        Size.Top = 4.0
        Size.Width = 180.0
        AutoSize = False
        Font.Color = clNavy
        Font.Height = -16
        Font.Style = [fsBold]
        ParentFont = False
        Caption = 'Share of revenue by region'
      end
      object ShareChart: TQRChart
        Size.Height = 85.0
        Size.Top = 13.0
        Size.Width = 180.0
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
