object F: TForm
  object R: TQuickRep
    Font.Name = 'DejaVu Sans'
    object B: TQRBand
      BandType = rbTitle
      Size.Height = 20
      object L: TQRLabel
        Font.Height = -16
        AutoSize = False
        Size.Height = 8
        Size.Left = 0
        Size.Top = 2
        Size.Width = 150
        Caption = 'Sales 日本語 total after'
      end
    end
  end
end
