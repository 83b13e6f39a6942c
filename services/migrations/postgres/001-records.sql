-- Sport records: one row per ride and one row per ten-second sample, as in the embedded SQLite store.
CREATE TABLE records (
  id BIGSERIAL PRIMARY KEY,
  account_id TEXT NOT NULL,
  start_time TEXT NOT NULL,
  sum_mileage TEXT NOT NULL,
  sum_duration BIGINT NOT NULL,
  sum_calorie TEXT NOT NULL,
  device_type INTEGER NOT NULL,
  turns BIGINT NOT NULL,
  received_at TEXT NOT NULL
);
CREATE INDEX records_by_account ON records (account_id, id);
CREATE TABLE samples (
  record_id BIGINT NOT NULL REFERENCES records (id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('pace', 'rpm')),
  idx INTEGER NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (record_id, kind, idx)
);
