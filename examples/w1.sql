-- Four bar charts a page, twelve bars a chart, for as many pages as the
-- w1.dfm report is asked for (its :pages, up to 10,000). Chart c's bar i is
-- 10 + ((i * 7 + c * 13) mod 50): the same pages every run.
CREATE TABLE w1_months (i INTEGER PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO w1_months VALUES
  (0, 'Jan'), (1, 'Feb'), (2, 'Mar'), (3, 'Apr'), (4, 'May'), (5, 'Jun'),
  (6, 'Jul'), (7, 'Aug'), (8, 'Sep'), (9, 'Oct'), (10, 'Nov'), (11, 'Dec');

CREATE TABLE w1_charts (c INTEGER PRIMARY KEY);
WITH RECURSIVE n(c) AS (SELECT 1 UNION ALL SELECT c + 1 FROM n WHERE c < 40000)
INSERT INTO w1_charts SELECT c FROM n;

-- Computed rather than stored: 480,000 rows that a formula gives.
CREATE VIEW w1_bars AS
  SELECT w1_charts.c AS c, w1_months.i AS i, w1_months.name AS month,
         10 + ((w1_months.i * 7 + w1_charts.c * 13) % 50) AS value
  FROM w1_charts, w1_months;
