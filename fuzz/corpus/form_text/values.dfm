object F: TForm
  Tag = -2147483648
  HelpKeyword = 'a' + 'b' + #65
  Hint = ''
  Color = clBtnFace
  Font.Style = []
  Constraints.MaxWidth = $7FFFFFFF
  Items.Strings = ()
  Data = {00FF}
  Ratio = 1.5E300
  Ratio = -0.0
end
