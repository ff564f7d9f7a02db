object SalesOrdersForm: TSalesOrdersForm
  Width = 820
  Height = 1160
  Caption = 'Orders 2024'
  object Connection: TSQLiteConnection
    DatabaseName = '../sales.db'
  end
  object OrderQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT order_id, order_date, customer, region, amount'
      'FROM order_totals'
      'ORDER BY region_id, order_date, order_id')
  end
  object OrderSource: TDataSource
    DataSet = OrderQuery
  end
  object LineQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT p.product, l.quantity, l.unit_price,'
      '       round(l.quantity * l.unit_price, 2) AS line_amount,'
      '       d.description, d.picture'
      'FROM order_lines l'
      'JOIN products p ON p.product_id = l.product_id'
      'LEFT JOIN product_details d ON d.product_id = l.product_id'
      'WHERE l.order_id = :order_id'
      'ORDER BY l.line_no')
    DataSource = OrderSource
  end
  object WeekQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT date(order_date, ''-6 days'', ''weekday 1'') AS week,'
      '       SUM(amount) AS revenue'
      'FROM order_totals'
      'GROUP BY week'
      'ORDER BY week')
  end
  object OrdersReport: TQuickRep
    Author = 'Northwind Outdoor Supply, Sales'
    DataSet = OrderQuery
    Font.Height = -12
    Font.Name = 'DejaVu Sans'
    Keywords = 'orders, regions, 2024'
    Page.LeftMargin = 15.0
    Page.TopMargin = 12.0
    Page.RightMargin = 15.0
    Page.BottomMargin = 12.0
    ParentFont = False
    ReportTitle = 'Orders 2024'
    Subject = 'Every order of 2024 by region and date'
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
      object HeaderTitleData: TQRSysData
        Size.Height = 6.0
        Size.Left = 120.0
        Size.Top = 3.0
        Size.Width = 60.0
        Alignment = taRightJustify
        Font.Color = clGray
        ParentFont = False
        Data = qrsReportTitle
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
        Caption = 'Orders 2024'
      end
      object SubtitleLabel: TQRLabel
        Size.Height = 6.0
        Size.Top = 17.0
        Size.Width = 180.0
        AutoSize = False
        Font.Color = clGray
        Font.Height = -13
        ParentFont = False
        Caption = 'Every order by region and date, net of the customer''s discount'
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
      object DateHeader: TQRLabel
        Size.Height = 6.0
        Size.Left = 4.0
        Size.Top = 1.5
        Size.Width = 28.0
        AutoSize = False
        Color = 15790320
        Font.Style = [fsBold]
        ParentFont = False
        Transparent = False
        Caption = 'Date'
      end
      object OrderHeader: TQRLabel
        Size.Height = 6.0
        Size.Left = 34.0
        Size.Top = 1.5
        Size.Width = 16.0
        Alignment = taRightJustify
        AutoSize = False
        Color = 15790320
        Font.Style = [fsBold]
        ParentFont = False
        Transparent = False
        Caption = 'Order'
      end
      object CustomerHeader: TQRLabel
        Size.Height = 6.0
        Size.Left = 56.0
        Size.Top = 1.5
        Size.Width = 80.0
        AutoSize = False
        Color = 15790320
        Font.Style = [fsBold]
        ParentFont = False
        Transparent = False
        Caption = 'Customer'
      end
      object AmountHeader: TQRLabel
        Size.Height = 6.0
        Size.Left = 138.0
        Size.Top = 1.5
        Size.Width = 40.0
        Alignment = taRightJustify
        AutoSize = False
        Color = 15790320
        Font.Style = [fsBold]
        ParentFont = False
        Transparent = False
        Caption = 'Amount'
      end
    end
    object RegionHeaderBand: TQRBand
      BandType = rbGroupHeader
      GroupDataField = 'region'
      OutlineField = 'region'
      object RegionText: TQRDBText
        Size.Height = 6.0
        Size.Left = 2.0
        Size.Top = 3.5
        Size.Width = 90.0
        Font.Color = clNavy
        Font.Height = -15
        Font.Style = [fsBold]
        ParentFont = False
        DataSet = OrderQuery
        DataField = 'region'
      end
    end
    object DetailBand: TQRBand
      BandType = rbDetail
      Size.Height = 12.0
      object DateText: TQRDBText
        Size.Height = 4.5
        Size.Left = 4.0
        Size.Top = 0.5
        Size.Width = 28.0
        DataSet = OrderQuery
        DataField = 'order_date'
        Mask = 'dd mmm yyyy'
      end
      object OrderText: TQRDBText
        Size.Height = 4.5
        Size.Left = 34.0
        Size.Top = 0.5
        Size.Width = 16.0
        Alignment = taRightJustify
        DataSet = OrderQuery
        DataField = 'order_id'
      end
      object CustomerText: TQRDBText
        Size.Height = 4.5
        Size.Left = 56.0
        Size.Top = 0.5
        Size.Width = 66.0
        DataSet = OrderQuery
        DataField = 'customer'
      end
      object OrderCode: TQRBarcode
        Size.Height = 11.0
        Size.Left = 124.0
        Size.Top = 0.5
        Size.Width = 11.0
        BarcodeType = bcQR
        DataSet = OrderQuery
        DataField = 'order_id'
      end
      object AmountText: TQRDBText
        Size.Height = 4.5
        Size.Left = 138.0
        Size.Top = 0.5
        Size.Width = 40.0
        Alignment = taRightJustify
        DataSet = OrderQuery
        DataField = 'amount'
        Mask = '#,##0.00 €'
      end
    end
    object LineBand: TQRSubDetail
      DataSet = LineQuery
      Master = OrdersReport
      object ProductImage: TQRDBImage
        Size.Height = 7.5
        Size.Left = 49.0
        Size.Top = 0.25
        Size.Width = 10.0
        DataSet = LineQuery
        DataField = 'picture'
        Stretch = True
        Center = True
        KeepAspect = True
      end
      object ProductText: TQRDBText
        Size.Height = 4.0
        Size.Left = 61.0
        Size.Top = 1.0
        Size.Width = 39.0
        Font.Color = clGray
        Font.Height = -11
        ParentFont = False
        DataSet = LineQuery
        DataField = 'product'
      end
      object QuantityText: TQRDBText
        Size.Height = 4.0
        Size.Left = 100.0
        Size.Top = 1.0
        Size.Width = 12.0
        Alignment = taRightJustify
        Font.Color = clGray
        Font.Height = -11
        ParentFont = False
        DataSet = LineQuery
        DataField = 'quantity'
        Mask = '0 ''×'''
      end
      object UnitPriceText: TQRDBText
        Size.Height = 4.0
        Size.Left = 112.0
        Size.Top = 1.0
        Size.Width = 24.0
        Alignment = taRightJustify
        Font.Color = clGray
        Font.Height = -11
        ParentFont = False
        DataSet = LineQuery
        DataField = 'unit_price'
        Mask = '#,##0.00 €'
      end
      object LineAmountText: TQRDBText
        Size.Height = 4.0
        Size.Left = 138.0
        Size.Top = 1.0
        Size.Width = 40.0
        Alignment = taRightJustify
        Font.Color = clGray
        Font.Height = -11
        ParentFont = False
        DataSet = LineQuery
        DataField = 'line_amount'
        Mask = '#,##0.00 €'
      end
      object DescriptionText: TQRDBText
        Size.Height = 4.0
        Size.Left = 61.0
        Size.Top = 5.5
        Size.Width = 75.0
        Font.Color = clGray
        Font.Height = -10
        Font.Style = [fsItalic]
        ParentFont = False
        DataSet = LineQuery
        DataField = 'description'
        WordWrap = True
        AutoStretch = True
      end
    end
    object RegionFooterBand: TQRBand
      BandType = rbGroupFooter
      Frame.Color = clSilver
      Frame.DrawTop = True
      GroupDataField = 'region'
      Size.Height = 9.0
      object RegionTotalExpr: TQRExpr
        Size.Height = 5.0
        Size.Left = 4.0
        Size.Top = 1.5
        Size.Width = 80.0
        Font.Style = [fsBold]
        ParentFont = False
        Expression = '''Total '' + region'
      end
      object RegionCountExpr: TQRExpr
        Size.Height = 5.0
        Size.Left = 86.0
        Size.Top = 1.5
        Size.Width = 50.0
        Alignment = taRightJustify
        Font.Style = [fsBold]
        ParentFont = False
        Expression = 'count() + '' orders'''
      end
      object RegionSumExpr: TQRExpr
        Size.Height = 5.0
        Size.Left = 138.0
        Size.Top = 1.5
        Size.Width = 40.0
        Alignment = taRightJustify
        Font.Style = [fsBold]
        ParentFont = False
        Expression = 'sum(amount)'
        Mask = '#,##0.00 €'
      end
    end
    object SummaryBand: TQRBand
      BandType = rbSummary
      Frame.DrawTop = True
      Frame.Width = 2
      Size.Height = 148.0
      object TotalLabel: TQRLabel
        Size.Height = 6.0
        Size.Left = 4.0
        Size.Top = 3.0
        Size.Width = 60.0
        AutoSize = False
        Font.Height = -13
        Font.Style = [fsBold]
        ParentFont = False
        Caption = 'Total 2024'
      end
      object TotalCountExpr: TQRExpr
        Size.Height = 6.0
        Size.Left = 76.0
        Size.Top = 3.0
        Size.Width = 60.0
        Alignment = taRightJustify
        Font.Height = -13
        Font.Style = [fsBold]
        ParentFont = False
        Expression = 'count()'
        Mask = '#,##0 ''orders'''
      end
      object TotalSumExpr: TQRExpr
        Size.Height = 6.0
        Size.Left = 132.0
        Size.Top = 3.0
        Size.Width = 46.0
        Alignment = taRightJustify
        Font.Height = -13
        Font.Style = [fsBold]
        ParentFont = False
        Expression = 'sum(amount)'
        Mask = '#,##0.00 €'
      end
      object WeekChart: TQRChart
        Size.Height = 95.0
        Size.Top = 15.0
        Size.Width = 180.0
        object WeekLineChart: TQRDBChart
          Title.Lines.Strings = (
            'Revenue by week, EUR')
          BottomAxis.DateTimeFormat = 'mmm yyyy'
          LeftAxis.AxisValuesFormat = '#,##0'
          Legend.Visible = False
          View3D = False
          object WeekSeries: TVynLineSeries
            DataSource = WeekQuery
            Title = 'Revenue'
            XValues.DateTime = True
            XValues.ValueSource = 'week'
            YValues.ValueSource = 'revenue'
          end
        end
      end
      object ContentsLabel: TQRLabel
        Size.Height = 6.0
        Size.Left = 4.0
        Size.Top = 114.0
        Size.Width = 60.0
        AutoSize = False
        Font.Height = -13
        Font.Style = [fsBold]
        ParentFont = False
        Caption = 'Regions'
      end
      object RegionContents: TQRContents
        Size.Height = 26.0
        Size.Left = 4.0
        Size.Top = 121.0
        Size.Width = 174.0
      end
    end
    object PageFooterBand: TQRBand
      BandType = rbPageFooter
      Frame.Color = clSilver
      Frame.DrawTop = True
      Size.Height = 9.0
      object FooterNoteLabel: TQRLabel
        Size.Height = 5.0
        Size.Top = 3.0
        Size.Width = 110.0
        AutoSize = False
        Font.Color = clGray
        Font.Height = -11
        ParentFont = False
        Caption = 'Confidential - for internal use only'
      end
      object PageOfData: TQRSysData
        Size.Height = 5.0
        Size.Left = 130.0
        Size.Top = 3.0
        Size.Width = 50.0
        Alignment = taRightJustify
        Font.Color = clGray
        Font.Height = -11
        ParentFont = False
        Data = qrsPageNumberOfCount
        Text = 'Page '
      end
    end
  end
end
