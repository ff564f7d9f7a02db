object F: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object Q: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)'
      'SELECT x FROM c')
  end
  object R: TQuickRep
    DataSet = Q
    object B: TQRBand
      BandType = rbDetail
      Size.Height = 6
      object T: TQRDBText
        DataSet = Q
        DataField = 'x'
        Size.Height = 5
        Size.Width = 30
      end
    end
  end
end
