object OtherScriptsForm: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'places.db'
  end
  object PlaceQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT script, name, amount FROM places ORDER BY id')
  end
  object ChartQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT name, amount FROM places WHERE amount > 0 ORDER BY id')
  end
  object ChartSource: TDataSource
    DataSet = ChartQuery
  end
  object Report: TQuickRep
    DataSet = PlaceQuery
    Font.Height = -13
    Font.Name = 'Arial'
    Page.LeftMargin = 10.0
    Page.TopMargin = 10.0
    Page.RightMargin = 10.0
    Page.BottomMargin = 10.0
    ParentFont = False
    ReportTitle = 'Sales by place'
    object TitleBand: TQRBand
      BandType = rbTitle
      Size.Height = 14.0
      object TitleLabel: TQRLabel
        Size.Height = 9.0
        Size.Top = 2.0
        Size.Width = 190.0
        AutoSize = False
        Font.Height = -20
        Font.Style = [fsBold]
        ParentFont = False
        Caption = #19990#30028#12398#22770#19978' Sales '#47588#52636' '#3618#3629#3604#3586#3634#3618' '#2348#2367#2325#2381#2352#2368' '#1605#1576#1610#1593#1575#1578' '#1502#1499#1497#1512#1493#1514
      end
    end
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 9.0
      object ScriptText: TQRDBText
        Size.Height = 6.0
        Size.Top = 1.0
        Size.Width = 30.0
        DataSet = PlaceQuery
        DataField = 'script'
      end
      object NameText: TQRDBText
        Size.Height = 6.0
        Size.Left = 32.0
        Size.Top = 1.0
        Size.Width = 158.0
        DataSet = PlaceQuery
        DataField = 'name'
      end
    end
    object Summary: TQRBand
      BandType = rbSummary
      Size.Height = 110.0
      object PlaceChart: TQRChart
        Size.Height = 100.0
        Size.Top = 5.0
        Size.Width = 190.0
        object PlaceDBChart: TQRDBChart
          Title.Lines.Strings = (
            '売上 매출 ยอดขาย बिक्री مبيعات מכירות')
          object PlaceSeries: TVynBarSeries
            DataSource = ChartSource
            Title = '売上 مبيعات'
            ColorEachPoint = True
            XLabelsSource = 'name'
            YValues.ValueSource = 'amount'
          end
        end
      end
    end
  end
end
