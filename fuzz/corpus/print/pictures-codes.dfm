object F: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object Q: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT d.product_id, d.picture, p.product'
      'FROM product_details d JOIN products p ON p.product_id = d.product_id')
  end
  object R: TQuickRep
    DataSet = Q
    object B: TQRBand
      BandType = rbDetail
      Size.Height = 22
      object I: TQRDBImage
        DataSet = Q
        DataField = 'picture'
        Size.Height = 20
        Size.Width = 26
        Stretch = True
        KeepAspect = True
        Center = True
      end
      object C: TQRBarcode
        DataSet = Q
        DataField = 'product'
        Size.Height = 15
        Size.Left = 30
        Size.Width = 60
      end
      object Q2: TQRBarcode
        BarcodeType = bcQR
        DataSet = Q
        DataField = 'product_id'
        Size.Height = 20
        Size.Left = 100
        Size.Width = 20
      end
      object E: TQRBarcode
        BarcodeType = bcEAN13
        Text = '400638133393'
        ShowText = False
        Size.Height = 15
        Size.Left = 130
        Size.Width = 40
      end
    end
  end
end
