object SalesReportForm: TSalesReportForm
  Left = 0
  Top = 0
  Width = 820
  Height = 1160
  Caption = 'Monthly Sales 2024'
  object Connection: TSQLiteConnection
    DatabaseName = '../sales.db'
  end
  object SalesQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT r.region, r.manager, m.name AS month,'
      '       printf(''%,d'', SUM(s.units)) AS units,'
      '       printf(''%,d.%02d'', CAST(round(SUM(s.amount), 2) AS INTEGER),'
      '              CAST(round(round(SUM(s.amount), 2) * 100) AS INTEGER) % 100) AS revenue,'
      '       printf(''%,d'', SUM(SUM(s.units)) OVER region) AS region_units,'
      '       printf(''%,d.%02d'', CAST(round(SUM(SUM(s.amount)) OVER region, 2) AS INTEGER),'
      '              CAST(round(round(SUM(SUM(s.amount)) OVER region, 2) * 100) AS INTEGER)'
      '              % 100) AS region_revenue'
      'FROM sales s'
      'JOIN regions r ON r.region_id = s.region_id'
      'JOIN months m ON m.month = s.month'
      'WHERE s.year = 2024'
      'GROUP BY r.region_id, s.month'
      'WINDOW region AS (PARTITION BY r.region_id)'
      'ORDER BY r.region_id, s.month')
  end
  object TotalQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT printf(''%,d'', SUM(units)) AS units,'
      '       printf(''%,d.%02d'', CAST(round(SUM(amount), 2) AS INTEGER),'
      '              CAST(round(round(SUM(amount), 2) * 100) AS INTEGER) % 100) AS revenue'
      'FROM sales'
      'WHERE year = 2024')
  end
  object SalesReport: TQuickRep
    DataSet = SalesQuery
    Font.Height = -12
    Font.Name = 'DejaVu Sans'
    Page.LeftMargin = 15
    Page.RightMargin = 15
    Page.TopMargin = 12
    Page.BottomMargin = 12
    ReportTitle = 'Monthly Sales 2024'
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
      Size.Height = 28
      object TitleLabel: TQRLabel
        Font.Height = -27
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        Font.Color = clNavy
        ParentFont = False
        Size.Height = 11
        Size.Left = 0
        Size.Top = 6
        Size.Width = 180
        Caption = 'Monthly Sales 2024'
      end
      object SubtitleLabel: TQRLabel
        Font.Height = -13
        Font.Name = 'DejaVu Sans'
        Font.Color = clGray
        ParentFont = False
        Size.Height = 6
        Size.Left = 0
        Size.Top = 18
        Size.Width = 120
        Caption = 'Revenue by region and month, all products and channels'
      end
      object PrintedData: TQRSysData
        Alignment = taRightJustify
        Font.Height = -13
        Font.Name = 'DejaVu Sans'
        Font.Color = clGray
        ParentFont = False
        Size.Height = 6
        Size.Left = 120
        Size.Top = 18
        Size.Width = 60
        Data = qrsDate
        Text = 'Printed '
      end
    end
    object ColumnHeaderBand: TQRBand
      BandType = rbColumnHeader
      Size.Height = 8
      object HeaderShade: TQRShape
        Size.Height = 8
        Size.Left = 0
        Size.Top = 0
        Size.Width = 180
        Brush.Color = 15790320
        Pen.Style = psClear
      end
      object MonthHeader: TQRLabel
        Color = 15790320
        Transparent = False
        Font.Height = -12
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 6
        Size.Left = 10
        Size.Top = 1.5
        Size.Width = 40
        Caption = 'Month'
      end
      object UnitsHeader: TQRLabel
        Alignment = taRightJustify
        Color = 15790320
        Transparent = False
        Font.Height = -12
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 6
        Size.Left = 105
        Size.Top = 1.5
        Size.Width = 32
        Caption = 'Units'
      end
      object RevenueHeader: TQRLabel
        Alignment = taRightJustify
        Color = 15790320
        Transparent = False
        Font.Height = -12
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 6
        Size.Left = 140
        Size.Top = 1.5
        Size.Width = 38
        Caption = 'Revenue (EUR)'
      end
    end
    object RegionHeaderBand: TQRBand
      BandType = rbGroupHeader
      GroupDataField = 'region'
      Size.Height = 11
      object RegionText: TQRDBText
        Font.Height = -15
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        Font.Color = clNavy
        ParentFont = False
        Size.Height = 6
        Size.Left = 2
        Size.Top = 4
        Size.Width = 90
        DataSet = SalesQuery
        DataField = 'region'
      end
      object ManagerText: TQRDBText
        Alignment = taRightJustify
        Font.Height = -12
        Font.Name = 'DejaVu Sans'
        Font.Color = clGray
        ParentFont = False
        Size.Height = 5
        Size.Left = 100
        Size.Top = 4.5
        Size.Width = 78
        DataSet = SalesQuery
        DataField = 'manager'
      end
    end
    object DetailBand: TQRBand
      BandType = rbDetail
      Size.Height = 5
      object MonthText: TQRDBText
        Size.Height = 4.5
        Size.Left = 10
        Size.Top = 0.5
        Size.Width = 40
        DataSet = SalesQuery
        DataField = 'month'
      end
      object UnitsText: TQRDBText
        Alignment = taRightJustify
        Size.Height = 4.5
        Size.Left = 105
        Size.Top = 0.5
        Size.Width = 32
        DataSet = SalesQuery
        DataField = 'units'
      end
      object RevenueText: TQRDBText
        Alignment = taRightJustify
        Size.Height = 4.5
        Size.Left = 140
        Size.Top = 0.5
        Size.Width = 38
        DataSet = SalesQuery
        DataField = 'revenue'
      end
    end
    object RegionFooterBand: TQRBand
      BandType = rbGroupFooter
      GroupDataField = 'region'
      Frame.DrawTop = True
      Frame.Color = clSilver
      Size.Height = 10
      object RegionTotalLabel: TQRLabel
        Font.Height = -12
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 5
        Size.Left = 10
        Size.Top = 1.5
        Size.Width = 14
        Caption = 'Total'
      end
      object RegionTotalName: TQRDBText
        Font.Height = -12
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 5
        Size.Left = 20
        Size.Top = 1.5
        Size.Width = 60
        DataSet = SalesQuery
        DataField = 'region'
      end
      object RegionUnitsText: TQRDBText
        Alignment = taRightJustify
        Font.Height = -12
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 5
        Size.Left = 105
        Size.Top = 1.5
        Size.Width = 32
        DataSet = SalesQuery
        DataField = 'region_units'
      end
      object RegionRevenueText: TQRDBText
        Alignment = taRightJustify
        Font.Height = -12
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 5
        Size.Left = 138
        Size.Top = 1.5
        Size.Width = 40
        DataSet = SalesQuery
        DataField = 'region_revenue'
      end
    end
    object SummaryBand: TQRBand
      BandType = rbSummary
      Frame.DrawTop = True
      Frame.Width = 2
      Size.Height = 12
      object TotalLabel: TQRLabel
        Font.Height = -13
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 6
        Size.Left = 10
        Size.Top = 3
        Size.Width = 60
        Caption = 'Total 2024'
      end
      object TotalUnitsText: TQRDBText
        Alignment = taRightJustify
        Font.Height = -13
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 6
        Size.Left = 105
        Size.Top = 3
        Size.Width = 32
        DataSet = TotalQuery
        DataField = 'units'
      end
      object TotalRevenueText: TQRDBText
        Alignment = taRightJustify
        Font.Height = -13
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold]
        ParentFont = False
        Size.Height = 6
        Size.Left = 138
        Size.Top = 3
        Size.Width = 40
        DataSet = TotalQuery
        DataField = 'revenue'
      end
    end
    object PageFooterBand: TQRBand
      BandType = rbPageFooter
      Frame.DrawTop = True
      Frame.Color = clSilver
      Size.Height = 9
      object FooterTitleData: TQRSysData
        Font.Height = -11
        Font.Name = 'DejaVu Sans'
        Font.Color = clGray
        ParentFont = False
        Size.Height = 5
        Size.Left = 0
        Size.Top = 3
        Size.Width = 90
        Data = qrsReportTitle
      end
      object FooterNoteLabel: TQRLabel
        Alignment = taRightJustify
        Font.Height = -11
        Font.Name = 'DejaVu Sans'
        Font.Color = clGray
        ParentFont = False
        Size.Height = 5
        Size.Left = 90
        Size.Top = 3
        Size.Width = 90
        Caption = 'Confidential - for internal use only'
      end
    end
  end
end
