object F: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object O: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT order_id, customer FROM order_totals ORDER BY order_id LIMIT 12')
  end
  object OS: TDataSource
    DataSet = O
  end
  object L: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT line_no, product_id, quantity FROM order_lines'
      'WHERE order_id = :order_id ORDER BY line_no')
    DataSource = OS
  end
  object LS: TDataSource
    DataSet = L
  end
  object P: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT product FROM products WHERE product_id = :product_id')
    DataSource = LS
  end
  object R: TQuickRep
    DataSet = O
    object D: TQRBand
      BandType = rbDetail
      Size.Height = 6
      object T: TQRDBText
        DataSet = O
        DataField = 'customer'
        Size.Height = 5
        Size.Width = 80
      end
    end
    object DC: TQRChildBand
      ParentBand = D
      Size.Height = 3
    end
    object H: TQRBand
      BandType = rbGroupHeader
      Size.Height = 5
    end
    object S: TQRSubDetail
      Size.Height = 5
      DataSet = L
      FooterBand = SF
      HeaderBand = H
      Master = R
      object X: TQRExpr
        Expression = 'line_no + '' x '' + quantity'
        Size.Height = 5
        Size.Width = 40
      end
    end
    object S2: TQRSubDetail
      Size.Height = 4
      DataSet = P
      Master = S
      PrintIfEmpty = True
      object N: TQRDBText
        DataSet = P
        DataField = 'product'
        Size.Height = 4
        Size.Left = 50
        Size.Width = 40
      end
    end
    object SF: TQRBand
      BandType = rbGroupFooter
      Size.Height = 5
      object Y: TQRExpr
        Expression = 'sum(quantity)'
        Size.Height = 5
        Size.Width = 40
      end
    end
  end
end
