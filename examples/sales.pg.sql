-- The PostgreSQL twin of sales.sql: the same tables, views and rows, written
-- in PostgreSQL's own functions and types (double precision for SQLite's
-- REAL, bytea for BLOB, an array for the JSON list of monthly factors,
-- make_date and date arithmetic for the date text). Every literal in the
-- sums is a double, as SQLite's arithmetic is, so the numbers come out the
-- same to the last digit.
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

-- Orders of 2024 and their lines, for the order list. Thirty customers, six
-- in each region, some with names that are not plain ASCII; 480 orders
-- spread over the 52 weeks of the year, one to four lines each. Quantities
-- follow the same seasons as the monthly sales; prices are the 2024 list
-- prices less the customer's discount, in cents.

CREATE TABLE customers (
  customer_id INTEGER PRIMARY KEY,
  customer    TEXT NOT NULL UNIQUE,
  city        TEXT NOT NULL,
  country     TEXT NOT NULL,
  region_id   INTEGER NOT NULL REFERENCES regions (region_id),
  discount    double precision NOT NULL  -- off the list price
);

INSERT INTO customers (customer_id, customer, city, country, region_id, discount) VALUES
  (1,  'Sørensen A/S',                'København',  'Denmark',        1, 0.05),
  (2,  'Bergström Sport AB',          'Umeå',       'Sweden',         1, 0.00),
  (3,  'Nordkapp Friluft AS',         'Tromsø',     'Norway',         1, 0.03),
  (4,  'Järvinen Retki Oy',           'Oulu',       'Finland',        1, 0.00),
  (5,  'Løvstad Sykkel AS',           'Bergen',     'Norway',         1, 0.08),
  (6,  'Åberg & Söner AB',            'Göteborg',   'Sweden',         1, 0.03),
  (7,  'Ciclismo Rossi S.r.l.',       'Verona',     'Italy',          2, 0.05),
  (8,  'Montaña Viva S.L.',           'Zaragoza',   'Spain',          2, 0.00),
  (9,  'Esportes Lusitânia Lda.',     'Porto',      'Portugal',       2, 0.03),
  (10, 'Alpi Marittime S.p.A.',       'Cuneo',      'Italy',          2, 0.08),
  (11, 'Camping Côte d''Azur SARL',   'Nice',       'France',         2, 0.00),
  (12, 'Núñez Aventura S.A.',         'Granada',    'Spain',          2, 0.05),
  (13, 'Górski Sprzęt Sp. z o.o.',    'Kraków',     'Poland',         3, 0.03),
  (14, 'Horská Chata s.r.o.',         'Brno',       'Czechia',        3, 0.00),
  (15, 'Tátra Túra Kft.',             'Miskolc',    'Hungary',        3, 0.05),
  (16, 'Łódzkie Rowery S.A.',         'Łódź',       'Poland',         3, 0.08),
  (17, 'Kőszegi Sport Bt.',           'Győr',       'Hungary',        3, 0.00),
  (18, 'Zelený Les s.r.o.',           'Plzeň',      'Czechia',        3, 0.03),
  (19, 'Highland Trail Outfitters Ltd', 'Inverness', 'United Kingdom', 4, 0.05),
  (20, 'O''Brien Cycles Ltd',         'Galway',     'Ireland',        4, 0.00),
  (21, 'Randonnée Bretagne SARL',     'Rennes',     'France',         4, 0.03),
  (22, 'Peak & Pennine Ltd',          'Sheffield',  'United Kingdom', 4, 0.08),
  (23, 'Van den Berg Fietsen B.V.',   'Utrecht',    'Netherlands',    4, 0.00),
  (24, 'Ardennes Évasion SPRL',       'Namur',      'Belgium',        4, 0.05),
  (25, 'Müller GmbH',                 'Stuttgart',  'Germany',        5, 0.05),
  (26, 'Bergsport Überlingen GmbH',   'Überlingen', 'Germany',        5, 0.00),
  (27, 'Österreicher Alpin KG',       'Innsbruck',  'Austria',        5, 0.03),
  (28, 'Zürcher Velo AG',             'Zürich',     'Switzerland',    5, 0.08),
  (29, 'Schäfer & Söhne OHG',         'Kassel',     'Germany',        5, 0.00),
  (30, 'Gebrüder Kälin Radsport GmbH', 'Graz',      'Austria',        5, 0.03);

-- What the catalogue says of each product. The picture is left empty until
-- the catalogue has one.
CREATE TABLE product_details (
  product_id  INTEGER PRIMARY KEY REFERENCES products (product_id),
  description TEXT NOT NULL,
  picture     bytea
);

INSERT INTO product_details (product_id, description) VALUES
  (1, 'A hardtail mountain bike with an aluminium frame, 29-inch wheels and hydraulic disc brakes. ' ||
      'Built for forest trails and long days in the hills.'),
  (2, 'A city bike with a step-through frame, hub gears and a dynamo light. ' ||
      'Mudguards, rack and kickstand come fitted.'),
  (3, 'A light helmet with an adjustable fit and a rear light in the dial.'),
  (4, 'A two-person dome tent that pitches in ten minutes. ' ||
      'Its flysheet keeps out heavy rain, and the porch takes two rucksacks.'),
  (5, 'A waterproof, breathable ski jacket with taped seams and a snow skirt. ' ||
      'The hood fits over a helmet.'),
  (6, 'A rechargeable headlamp of 400 lumens with a red night mode.');

CREATE TABLE orders (
  order_id    INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (customer_id),
  region_id   INTEGER NOT NULL REFERENCES regions (region_id),  -- the customer's
  order_date  date NOT NULL
);

CREATE TABLE order_lines (
  order_id   INTEGER NOT NULL REFERENCES orders (order_id),
  line_no    INTEGER NOT NULL,
  product_id INTEGER NOT NULL REFERENCES products (product_id),
  quantity   INTEGER NOT NULL,
  unit_price double precision NOT NULL,  -- after the customer's discount, two decimals
  PRIMARY KEY (order_id, line_no)
);

-- Units of a product in an average order line.
CREATE TEMP TABLE line_plan (
  product_id INTEGER PRIMARY KEY,
  base_quantity INTEGER NOT NULL
);

INSERT INTO line_plan (product_id, base_quantity) VALUES
  (1, 6), (2, 8), (3, 24), (4, 8), (5, 12), (6, 30);

-- Order N falls on day (N - 1) * 364 / 480 of the year, so the ids run in
-- date order and the last week is a whole one (Monday 1 January to Sunday
-- 29 December). The high bits of a hash of N pick the customer: its low bits
-- repeat too soon. The hashes are bigint arithmetic, all of it positive, so
-- / truncates and % gives what SQLite's do.
INSERT INTO orders (order_id, customer_id, region_id, order_date)
SELECT n, c.customer_id, c.region_id, date '2024-01-01' + (n - 1) * 364 / 480
FROM generate_series(1, 480) AS numbers (n)
JOIN customers c ON c.customer_id = 1 + (n * 2654435761 % 4294967296) * 30 / 4294967296
ORDER BY n;

WITH
  picked AS (
    SELECT o.order_id, l.line_no, c.discount,
           extract(month FROM o.order_date)::integer AS month,
           -- consecutive products from one the order's hash chooses
           1 + ((o.order_id * 2246822519 % 4294967296) * 6 / 4294967296 + l.line_no - 1) % 6
             AS product_id,
           ((o.order_id * 4 + l.line_no) * 2654435761 % 4294967296) / 4294967296.0::float8
             AS noise
    FROM orders o
    JOIN customers c ON c.customer_id = o.customer_id
    JOIN generate_series(1, 4) AS l (line_no)
      ON l.line_no <= 1 + (o.order_id * 3266489917 % 4294967296) * 4 / 4294967296
  )
INSERT INTO order_lines (order_id, line_no, product_id, quantity, unit_price)
SELECT k.order_id, k.line_no, k.product_id,
       greatest(1, round((lp.base_quantity
                          * pp.season[k.month]
                          * (0.5::float8 + k.noise))::numeric)::integer),
       round((p.unit_price * 1.06::float8 * (1.0::float8 - k.discount))::numeric, 2)::float8
FROM picked k
JOIN products p ON p.product_id = k.product_id
JOIN product_plan pp ON pp.product_id = k.product_id
JOIN line_plan lp ON lp.product_id = k.product_id
ORDER BY k.order_id, k.line_no;

CREATE INDEX orders_by_region ON orders (region_id, order_date);

-- Every order with its customer, region and amount, the sum of its lines.
CREATE VIEW order_totals AS
SELECT o.order_id, o.order_date, c.customer_id, c.customer, r.region_id, r.region,
       count(*) AS lines, sum(l.quantity) AS units,
       round(sum(round((l.quantity * l.unit_price)::numeric, 2)), 2)::float8 AS amount
FROM orders o
JOIN customers c ON c.customer_id = o.customer_id
JOIN regions r ON r.region_id = o.region_id
JOIN order_lines l ON l.order_id = o.order_id
GROUP BY o.order_id, o.order_date, c.customer_id, c.customer, r.region_id, r.region;

COMMIT;
