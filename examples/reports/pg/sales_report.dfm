object SalesReportForm: TSalesReportForm
  Width = 820
  Height = 1160
  Caption = 'Monthly Sales 2024'
  object Connection: TPgConnection
    ConnectionString = 'dbname=sales'
  end
  object SalesQuery: TPgQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT r.region, r.manager, m.name AS month,'
      '       to_char(SUM(s.units), ''FM999,999,999,990'') AS units,'
      '       to_char(round(SUM(s.amount)::numeric, 2), ''FM999,999,999,' +
      '990.00'')'
      '         AS revenue,'
      '       to_char(SUM(SUM(s.units)) OVER region, ''FM999,999,999,990' +
      ''')'
      '         AS region_units,'
      '       to_char(round((SUM(SUM(s.amount)) OVER region)::numeric, ' +
      '2),'
      '               ''FM999,999,999,990.00'') AS region_revenue'
      'FROM sales s'
      'JOIN regions r ON r.region_id = s.region_id'
      'JOIN months m ON m.month = s.month'
      'WHERE s.year = 2024'
      'GROUP BY r.region_id, m.month'
      'WINDOW region AS (PARTITION BY r.region_id)'
      'ORDER BY r.region_id, m.month')
  end
  object TotalQuery: TPgQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT to_char(SUM(units), ''FM999,999,999,990'') AS units,'
      '       to_char(round(SUM(amount)::numeric, 2), ''FM999,999,999,99' +
      '0.00'')'
      '         AS revenue'
      'FROM sales'
      'WHERE year = 2024')
  end
  object SalesReport: TQuickRep
    DataSet = SalesQuery
    Font.Height = -12
    Font.Name = 'DejaVu Sans'
    Page.LeftMargin = 15.0
    Page.TopMargin = 12.0
    Page.RightMargin = 15.0
    Page.BottomMargin = 12.0
    ParentFont = False
    ReportTitle = 'Monthly Sales 2024'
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
      Size.Height = 28.0
      object TitleLabel: TQRLabel
        Size.Height = 11.0
        Size.Top = 6.0
        Size.Width = 180.0
        AutoSize = False
        Font.Color = clNavy
        Font.Height = -27
        Font.Style = [fsBold]
        ParentFont = False
        Caption = 'Monthly Sales 2024'
      end
      object SubtitleLabel: TQRLabel
        Size.Height = 6.0
        Size.Top = 18.0
        Size.Width = 120.0
        AutoSize = False
        Font.Color = clGray
        Font.Height = -13
        ParentFont = False
        Caption = 'Revenue by region and month, all products and channels'
      end
      object PrintedData: TQRSysData
        Size.Height = 6.0
        Size.Left = 120.0
        Size.Top = 18.0
        Size.Width = 60.0
        Alignment = taRightJustify
        Font.Color = clGray
        Font.Height = -13
        ParentFont = False
        Data = qrsDate
        Text = 'Printed '
      end
    end
    object ColumnHeaderBand: TQRBand
      BandType = rbColumnHeader
      Size.Height = 8.0
      object HeaderShade: TQRShape
        Size.Height = 8.0
        Size.Width = 180.0
        Brush.Color = 15790320
        Pen.Style = psClear
      end
      object MonthHeader: TQRLabel
        Size.Height = 6.0
        Size.Left = 10.0
        Size.Top = 1.5
        Size.Width = 40.0
        AutoSize = False
        Color = 15790320
        Font.Style = [fsBold]
        ParentFont = False
        Transparent = False
        Caption = 'Month'
      end
      object UnitsHeader: TQRLabel
        Size.Height = 6.0
        Size.Left = 105.0
        Size.Top = 1.5
        Size.Width = 32.0
        Alignment = taRightJustify
        AutoSize = False
        Color = 15790320
        Font.Style = [fsBold]
        ParentFont = False
        Transparent = False
        Caption = 'Units'
      end
      object RevenueHeader: TQRLabel
        Size.Height = 6.0
        Size.Left = 140.0
        Size.Top = 1.5
        Size.Width = 38.0
        Alignment = taRightJustify
        AutoSize = False
        Color = 15790320
        Font.Style = [fsBold]
        ParentFont = False
        Transparent = False
        Caption = 'Revenue (EUR)'
      end
    end
    object RegionHeaderBand: TQRBand
      BandType = rbGroupHeader
      GroupDataField = 'region'
      Size.Height = 11.0
      object RegionText: TQRDBText
        Size.Height = 6.0
        Size.Left = 2.0
        Size.Top = 4.0
        Size.Width = 90.0
        Font.Color = clNavy
        Font.Height = -15
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = SalesQuery
        DataField = 'region'
      end
      object ManagerText: TQRDBText
        Size.Height = 5.0
        Size.Left = 100.0
        Size.Top = 4.5
        Size.Width = 78.0
        Alignment = taRightJustify
        Font.Color = clGray
        ParentFont = False
        DataSet = SalesQuery
        DataField = 'manager'
      end
    end
    object DetailBand: TQRBand
      BandType = rbDetail
      Size.Height = 5.0
      object MonthText: TQRDBText
        Size.Height = 4.5
        Size.Left = 10.0
        Size.Top = 0.5
        Size.Width = 40.0
        DataSet = SalesQuery
        DataField = 'month'
      end
      object UnitsText: TQRDBText
        Size.Height = 4.5
        Size.Left = 105.0
        Size.Top = 0.5
        Size.Width = 32.0
        Alignment = taRightJustify
        DataSet = SalesQuery
        DataField = 'units'
      end
      object RevenueText: TQRDBText
        Size.Height = 4.5
        Size.Left = 140.0
        Size.Top = 0.5
        Size.Width = 38.0
        Alignment = taRightJustify
        DataSet = SalesQuery
        DataField = 'revenue'
      end
    end
    object RegionFooterBand: TQRBand
      BandType = rbGroupFooter
      Frame.Color = clSilver
      Frame.DrawTop = True
      GroupDataField = 'region'
      object RegionTotalLabel: TQRLabel
        Size.Height = 5.0
        Size.Left = 10.0
        Size.Top = 1.5
        Size.Width = 14.0
        AutoSize = False
        Font.Style = [fsBold]
        ParentFont = False
        Caption = 'Total'
      end
      object RegionTotalName: TQRDBText
        Size.Height = 5.0
        Size.Left = 20.0
        Size.Top = 1.5
        Size.Width = 60.0
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = SalesQuery
        DataField = 'region'
      end
      object RegionUnitsText: TQRDBText
        Size.Height = 5.0
        Size.Left = 105.0
        Size.Top = 1.5
        Size.Width = 32.0
        Alignment = taRightJustify
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = SalesQuery
        DataField = 'region_units'
      end
      object RegionRevenueText: TQRDBText
        Size.Height = 5.0
        Size.Left = 138.0
        Size.Top = 1.5
        Size.Width = 40.0
        Alignment = taRightJustify
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = SalesQuery
        DataField = 'region_revenue'
      end
    end
    object SummaryBand: TQRBand
      BandType = rbSummary
      Frame.DrawTop = True
      Frame.Width = 2
      Size.Height = 12.0
      object TotalLabel: TQRLabel
        Size.Height = 6.0
        Size.Left = 10.0
        Size.Top = 3.0
        Size.Width = 60.0
        AutoSize = False
        Font.Height = -13
        Font.Style = [fsBold]
        ParentFont = False
        Caption = 'Total 2024'
      end
      object TotalUnitsText: TQRDBText
        Size.Height = 6.0
        Size.Left = 105.0
        Size.Top = 3.0
        Size.Width = 32.0
        Alignment = taRightJustify
        Font.Height = -13
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = TotalQuery
        DataField = 'units'
      end
      object TotalRevenueText: TQRDBText
        Size.Height = 6.0
        Size.Left = 138.0
        Size.Top = 3.0
        Size.Width = 40.0
        Alignment = taRightJustify
        Font.Height = -13
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = TotalQuery
        DataField = 'revenue'
      end
    end
    object PageFooterBand: TQRBand
      BandType = rbPageFooter
      Frame.Color = clSilver
      Frame.DrawTop = True
      Size.Height = 9.0
      object FooterTitleData: TQRSysData
        Size.Height = 5.0
        Size.Top = 3.0
        Size.Width = 90.0
        Font.Color = clGray
        Font.Height = -11
        ParentFont = False
        Data = qrsReportTitle
      end
      object FooterNoteLabel: TQRLabel
        Size.Height = 5.0
        Size.Left = 90.0
        Size.Top = 3.0
        Size.Width = 90.0
        Alignment = taRightJustify
        AutoSize = False
        Font.Color = clGray
        Font.Height = -11
        ParentFont = False
        Caption = 'Confidential - for internal use only'
      end
    end
  end
end
