object F: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'sales.db'
  end
  object Q: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT p.product, d.description FROM products p'
      'JOIN product_details d ON d.product_id = p.product_id'
      'ORDER BY p.product_id')
  end
  object R: TQuickRep
    DataSet = Q
    Font.Name = 'DejaVu Sans'
    object H: TQRBand
      BandType = rbPageHeader
      Size.Height = 8
      object HL: TQRLabel
        Caption = 'A header long enough to be cut at the edge of its label'
        AutoSize = False
        Size.Height = 5
        Size.Width = 30
      end
    end
    object D: TQRBand
      BandType = rbDetail
      Size.Height = 12
      Frame.DrawBottom = True
      object N: TQRDBText
        DataSet = Q
        DataField = 'product'
        Size.Height = 5
        Size.Width = 40
      end
      object T: TQRDBText
        DataSet = Q
        DataField = 'description'
        WordWrap = True
        AutoStretch = True
        Size.Left = 45
        Size.Height = 5
        Size.Width = 50
      end
      object M: TQRMemo
        Lines.Strings = (
          'First line of a memo that wraps'
          ''
          'Supercalifragilisticexpialidocious-and-more-without-a-space')
        AutoStretch = True
        Alignment = taRightJustify
        Size.Left = 100
        Size.Height = 5
        Size.Width = 25
      end
      object S: TQRShape
        Size.Left = 45
        Size.Top = 6
        Size.Height = 5
        Size.Width = 80
      end
    end
    object E: TQRBand
      BandType = rbSummary
      Size.Height = 10
      object X: TQRExpr
        Expression = '''records '' + count()'
        WordWrap = True
        AutoStretch = True
        Size.Height = 5
        Size.Width = 15
      end
    end
  end
end
