inherited Child: TForm
  Left = -10
  Width = 200
  Caption = 'x'#9'y'
  object Panel1: TPanel
    Align = alTop
    object Label1: TLabel
      Caption = 'Hello'
    end
  end
  inline Frame1: TFrame
  end
end
