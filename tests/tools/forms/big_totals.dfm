object BigTotalsForm: TForm
  object Connection: TSQLiteConnection
    DatabaseName = 'ledger.db'
  end
  object LedgerQuery: TSQLiteQuery
    Connection = Connection
    SQL.Strings = (
      'SELECT grp, cents FROM ledger ORDER BY grp, id')
  end
  object Report: TQuickRep
    DataSet = LedgerQuery
    ReportTitle = 'Ledger'
    object DetailBand: TQRBand
      BandType = rbDetail
      Size.Height = 6.0
      object GroupText: TQRDBText
        Size.Height = 5.0
        Size.Left = 0.0
        Size.Top = 0.5
        Size.Width = 20.0
        DataSet = LedgerQuery
        DataField = 'grp'
      end
      object CentsText: TQRDBText
        Size.Height = 5.0
        Size.Left = 25.0
        Size.Top = 0.5
        Size.Width = 60.0
        DataSet = LedgerQuery
        DataField = 'cents'
      end
      object CentsMasked: TQRDBText
        Size.Height = 5.0
        Size.Left = 90.0
        Size.Top = 0.5
        Size.Width = 80.0
        DataSet = LedgerQuery
        DataField = 'cents'
        Mask = '#,##0'
      end
    end
    object GroupFooterBand: TQRBand
      BandType = rbGroupFooter
      GroupDataField = 'grp'
      Size.Height = 6.0
      object GroupSum: TQRExpr
        Size.Height = 5.0
        Size.Left = 0.0
        Size.Top = 0.5
        Size.Width = 90.0
        Expression = '''group sum '' + sum(cents)'
        ResetAfterPrint = True
      end
      object GroupMax: TQRExpr
        Size.Height = 5.0
        Size.Left = 100.0
        Size.Top = 0.5
        Size.Width = 90.0
        Expression = '''group max '' + max(cents)'
        ResetAfterPrint = True
      end
    end
    object SummaryBand: TQRBand
      BandType = rbSummary
      Size.Height = 24.0
      object TotalSum: TQRExpr
        Size.Height = 5.0
        Size.Left = 0.0
        Size.Top = 0.5
        Size.Width = 90.0
        Expression = 'sum(cents)'
        Mask = '"total "#,##0'
      end
      object TotalCount: TQRExpr
        Size.Height = 5.0
        Size.Left = 100.0
        Size.Top = 0.5
        Size.Width = 60.0
        Expression = '''count '' + count(cents)'
      end
      object TotalMin: TQRExpr
        Size.Height = 5.0
        Size.Left = 0.0
        Size.Top = 6.5
        Size.Width = 90.0
        Expression = '''min '' + min(cents)'
      end
      object TotalDoubled: TQRExpr
        Size.Height = 5.0
        Size.Left = 100.0
        Size.Top = 6.5
        Size.Width = 90.0
        Expression = '''max + 1 = '' + (max(cents) + 1)'
      end
    end
  end
end
