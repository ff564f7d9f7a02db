object SalesForm: TSalesForm
  Tag = 2024
  object Header: TSampleComponent
    Count = 12
    Total = 1099511627776
    Ratio = 0.25
    Scale = 1.5s
    Precise = 3.14159265358979324
    Price = 19.99c
    Caption = 'Sales ''2024'''#13#10'by region'
    Enabled = False
    Shape = ssTriangle
    Font.Name = 'DejaVu Sans'
    Font.Size = 14
    Font.Style = [ssBold, ssItalic]
    Lines.Strings = (
      'North'
      'South'
      ''
      'A line long enough to be wrapped: it runs past sixty-four charac' +
      'ters, so the writer cuts it into pieces joined by plus signs')
    Items = <
      item
        Caption = 'Q1'
        Value = 100
      end
      item
        Caption = 'Q2'
        Value = -5
      end>
    Link = Footer
    OnClick = HeaderClick
    Icon = {
      89504E470D0A1A0A0000000D49484452000000010000000108060000001F15C4
      89}
    object Detail: TSampleComponent
      Caption = 'nested inside Header'
      Link = Header
    end
  end
  object Footer: TSampleComponent
    Count = 255
    Caption = 'Umsatz in €'
    Shape = 7
  end
end
