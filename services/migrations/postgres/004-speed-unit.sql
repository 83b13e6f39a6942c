-- The unit the module's speed samples are in; records stored before it was sent had theirs read as km/h.
ALTER TABLE records ADD COLUMN speed_unit TEXT NOT NULL DEFAULT 'km/h';
