object RegionLabelsForm: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object RegionQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT region, manager FROM regions WHERE region = :region')
  end
  object Report: TQuickRep
    DataSet = RegionQuery
    ReportTitle = 'Region'
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 10
      object RegionText: TQRDBText
        Size.Height = 6
        Size.Left = 0
        Size.Top = 2
        Size.Width = 60
        DataSet = RegionQuery
        DataField = 'region'
      end
      object ManagerText: TQRDBText
        Size.Height = 6
        Size.Left = 70
        Size.Top = 2
        Size.Width = 60
        DataSet = RegionQuery
        DataField = 'manager'
      end
    end
    object Summary: TQRBand
      BandType = rbSummary
      Size.Height = 60
      object HandledChart: TQRChart
        Size.Height = 50
        Size.Left = 0
        Size.Top = 5
        Size.Width = 100
        OnPrint = ChartPrint
      end
    end
  end
end
