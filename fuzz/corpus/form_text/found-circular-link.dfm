object BadForm: TBadForm
  object Connection: TSQLiteConnection
    DatabaseName = 'none.db'
  end
  object Query: TSQLiteQuery
    DataSource = Source
    Connection = Connection
    SQL.Strings = (
      'SELECT region, region_id FROM regions')
  end
  object Source: TDataSource
    DataSet = Query
  end
  object Report: TQuickRep
    DataSet = Query
    Zoom = 100
    object Detail: TQRBand
      BandType = rbDetail
      Size.Height = 20
      object RegionText: TQRDBText
        Size.Height = 7
        Size.Width = 60
        DataSet = Query
        DataField = 'region'
      end
      object Chart: TQRChart
        Size.Top = 8
        Size.Height = 10
        Size.Width = 60
        object DBChart: TQRDBChart
          object Series: TVynBarSeries
            DataSource = Query
            XLabelsSource = 'region'
            YValues.ValueSource = 'region_id'
          end
        end
      end
    end
  end
end
