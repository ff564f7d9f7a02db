object F: TForm
  object R: TQuickRep
    Font.Name = 'DejaVu Sans'
    object B: TQRBand
      BandType = rbTitle
      Size.Height = 30
      object L: TQRLabel
        AutoSize = False
        Alignment = taRightJustify
        Size.Height = 20
        Size.Width = 60
        Caption = 
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x ' +
          'Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x Revenue by region 2024 x '
      end
    end
  end
end
