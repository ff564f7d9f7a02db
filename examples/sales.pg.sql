-- The PostgreSQL twin of sales.sql: the same tables, views and rows, written
-- in PostgreSQL's own functions and types (double precision for SQLite's
-- REAL, an array for the JSON list of monthly factors, make_date for the
-- date text). Every literal in the sums is a double, as SQLite's arithmetic
-- is, so the numbers come out the same to the last digit.
--
-- Sales of an outdoor-equipment wholesaler, 2022 to 2024: five regions, six
-- products, two sales channels, one row per year, month, region, product and
-- channel (2,160 rows).

BEGIN;

CREATE TABLE regions (
  region_id INTEGER PRIMARY KEY,
  region    TEXT NOT NULL UNIQUE,
  manager   TEXT NOT NULL
);

INSERT INTO regions (region_id, region, manager) VALUES
  (1, 'North',   'Ingrid Larsen'),
  (2, 'South',   'Marco Bellini'),
  (3, 'East',    'Anna Kowalska'),
  (4, 'West',    'James O''Connor'),
  (5, 'Central', 'Lukas Brandt');

CREATE TABLE products (
  product_id INTEGER PRIMARY KEY,
  product    TEXT NOT NULL UNIQUE,
  category   TEXT NOT NULL,
  unit_price double precision NOT NULL  -- list price in 2022
);

INSERT INTO products (product_id, product, category, unit_price) VALUES
  (1, 'Mountain Bike', 'Bikes',       899.00),
  (2, 'City Bike',     'Bikes',       549.00),
  (3, 'Bike Helmet',   'Accessories',  59.90),
  (4, 'Dome Tent',     'Camping',     249.00),
  (5, 'Ski Jacket',    'Winter',      189.00),
  (6, 'Headlamp',      'Accessories',  29.90);

CREATE TABLE months (
  month      INTEGER PRIMARY KEY CHECK (month BETWEEN 1 AND 12),
  name       TEXT NOT NULL,
  short_name TEXT NOT NULL,
  quarter    INTEGER NOT NULL
);

INSERT INTO months (month, name, short_name, quarter) VALUES
  (1, 'January', 'Jan', 1), (2, 'February', 'Feb', 1), (3, 'March', 'Mar', 1),
  (4, 'April', 'Apr', 2), (5, 'May', 'May', 2), (6, 'June', 'Jun', 2),
  (7, 'July', 'Jul', 3), (8, 'August', 'Aug', 3), (9, 'September', 'Sep', 3),
  (10, 'October', 'Oct', 4), (11, 'November', 'Nov', 4), (12, 'December', 'Dec', 4);

CREATE TABLE sales (
  sale_id    integer PRIMARY KEY,
  year       INTEGER NOT NULL,
  month      INTEGER NOT NULL REFERENCES months (month),
  sale_date  date NOT NULL,  -- first day of the month
  region_id  INTEGER NOT NULL REFERENCES regions (region_id),
  product_id INTEGER NOT NULL REFERENCES products (product_id),
  channel    TEXT NOT NULL CHECK (channel IN ('Retail', 'Online')),
  units      INTEGER NOT NULL,
  amount     double precision NOT NULL   -- revenue in the month, two decimals
);

-- How the numbers are made; temporary, so not part of the database.
CREATE TEMP TABLE product_plan (
  product_id INTEGER PRIMARY KEY,
  base_units INTEGER NOT NULL,  -- units a month in an average region and month
  season     double precision[] NOT NULL  -- twelve monthly factors, January first
);

INSERT INTO product_plan (product_id, base_units, season) VALUES
  (1, 38,  ARRAY[0.35, 0.45, 0.85, 1.40, 1.75, 1.70, 1.55, 1.30, 0.95, 0.60, 0.45, 0.65]),
  (2, 55,  ARRAY[0.45, 0.55, 0.95, 1.35, 1.55, 1.50, 1.40, 1.30, 1.10, 0.75, 0.50, 0.60]),
  (3, 120, ARRAY[0.50, 0.60, 1.00, 1.40, 1.55, 1.45, 1.35, 1.20, 0.95, 0.70, 0.65, 1.25]),
  (4, 46,  ARRAY[0.20, 0.25, 0.55, 0.95, 1.55, 1.95, 2.10, 1.85, 0.95, 0.45, 0.30, 0.50]),
  (5, 64,  ARRAY[1.85, 1.45, 0.90, 0.40, 0.15, 0.10, 0.10, 0.20, 0.55, 1.10, 1.80, 2.40]),
  (6, 150, ARRAY[0.90, 0.80, 0.75, 0.70, 0.65, 0.60, 0.65, 0.75, 0.95, 1.25, 1.55, 2.45]);

CREATE TEMP TABLE region_plan (
  region_id INTEGER PRIMARY KEY,
  weight    double precision NOT NULL,  -- size of the region
  winter    double precision NOT NULL,  -- taste for winter gear
  summer    double precision NOT NULL   -- taste for bikes and camping
);

INSERT INTO region_plan (region_id, weight, winter, summer) VALUES
  (1, 0.85, 1.45, 0.85),
  (2, 1.10, 0.45, 1.20),
  (3, 0.95, 1.10, 1.00),
  (4, 1.25, 0.90, 1.10),
  (5, 0.70, 1.15, 0.95);

CREATE TEMP TABLE channel_plan (
  channel_id INTEGER PRIMARY KEY,
  channel    TEXT NOT NULL,
  share      double precision NOT NULL,  -- share of the units in 2022
  trend      double precision NOT NULL,  -- change of the share a year
  discount   double precision NOT NULL   -- off the list price
);

INSERT INTO channel_plan (channel_id, channel, share, trend, discount) VALUES
  (1, 'Retail', 0.72, -0.06, 0.00),
  (2, 'Online', 0.28,  0.06, 0.05);

-- SQLite's round() rounds halves away from zero, as round() of numeric does.
WITH RECURSIVE
  years (year) AS (SELECT 2022 UNION ALL SELECT year + 1 FROM years WHERE year < 2024),
  cells AS (
    SELECT y.year, m.month, r.region_id, p.product_id, c.channel_id, c.channel,
           pp.base_units
             * pp.season[m.month]
             * rp.weight
             * CASE p.category WHEN 'Winter' THEN rp.winter
                               WHEN 'Bikes' THEN rp.summer
                               WHEN 'Camping' THEN rp.summer
                               ELSE 1.0::float8 END
             * (c.share + c.trend * (y.year - 2022))
             * (1.0::float8 + 0.05::float8 * (y.year - 2022)) AS planned_units,
           p.unit_price * (1.0::float8 + 0.03::float8 * (y.year - 2022))
             * (1.0::float8 - c.discount) AS price,
           -- A hash of the cell, spread over [0, 1).
           ((((y.year * 13 + m.month) * 7 + r.region_id) * 11 + p.product_id) * 3 + c.channel_id)
             * 2654435761 % 4294967296 / 4294967296.0::float8 AS noise
    FROM years y
    CROSS JOIN months m
    CROSS JOIN regions r JOIN region_plan rp ON rp.region_id = r.region_id
    CROSS JOIN products p JOIN product_plan pp ON pp.product_id = p.product_id
    CROSS JOIN channel_plan c
  ),
  counted AS (
    SELECT *, round((planned_units * (0.86::float8 + 0.28::float8 * noise))::numeric)::integer
                AS units
    FROM cells
  )
INSERT INTO sales (sale_id, year, month, sale_date, region_id, product_id, channel, units, amount)
SELECT row_number() OVER (ORDER BY year, month, region_id, product_id, channel_id),
       year, month, make_date(year, month, 1), region_id, product_id, channel,
       units, round((units * price)::numeric, 2)::float8
FROM counted
ORDER BY year, month, region_id, product_id, channel_id;

CREATE INDEX sales_by_region ON sales (region_id, year, month);
CREATE INDEX sales_by_product ON sales (product_id, year, month);

-- Sales with every name spelt out, as reports like them.
CREATE VIEW sales_report AS
SELECT s.sale_id, s.year, s.month, m.name AS month_name, m.short_name, m.quarter,
       s.sale_date, r.region_id, r.region, r.manager, p.product_id, p.product, p.category,
       s.channel, s.units, s.amount
FROM sales s
JOIN months m ON m.month = s.month
JOIN regions r ON r.region_id = s.region_id
JOIN products p ON p.product_id = s.product_id;

-- Monthly revenue per region, both channels and all products together.
CREATE VIEW region_months AS
SELECT r.region_id, r.region, s.year, s.month, m.short_name,
       sum(s.units) AS units, round(sum(s.amount)::numeric, 2)::float8 AS amount
FROM sales s
JOIN regions r ON r.region_id = s.region_id
JOIN months m ON m.month = s.month
GROUP BY r.region_id, s.year, s.month, m.short_name;

COMMIT;
