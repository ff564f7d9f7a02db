object F: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object Q: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT s.amount FROM sales s, regions r')
  end
  object R: TQuickRep
    DataSet = Q
    object B: TQRBand
      BandType = rbDetail
      Size.Height = 6
      object T: TQRDBText
        DataSet = Q
        DataField = 'amount'
        Size.Height = 5
        Size.Width = 30
      end
    end
  end
end
