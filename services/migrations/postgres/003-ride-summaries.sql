-- One row per ride: its sample lists as JSON texts, the records page's chart series and the Monday of its week,
-- and running totals per week (per account, and under the scope '' of everyone), so that a page reads a few rows
-- however long the rides are. The store fills these for the rows already there from their samples, then the
-- sample rows go.
ALTER TABLE records
  ADD COLUMN pace_list TEXT NOT NULL DEFAULT '[]',
  ADD COLUMN rpm_list TEXT NOT NULL DEFAULT '[]',
  ADD COLUMN pace_chart TEXT NOT NULL DEFAULT '{"count":0,"points":[]}',
  ADD COLUMN rpm_chart TEXT NOT NULL DEFAULT '{"count":0,"points":[]}',
  ADD COLUMN week TEXT NOT NULL DEFAULT '';
CREATE TABLE week_totals (
  scope TEXT NOT NULL,
  week TEXT NOT NULL,
  rides BIGINT NOT NULL,
  distance_km DOUBLE PRECISION NOT NULL,
  duration_s BIGINT NOT NULL,
  calorie DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (scope, week)
);
