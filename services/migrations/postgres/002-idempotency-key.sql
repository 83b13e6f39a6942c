-- An upload may carry an idempotency key: the same key stores one record, however often it is sent.
ALTER TABLE records ADD COLUMN idempotency_key TEXT;
CREATE UNIQUE INDEX records_by_key ON records (idempotency_key) WHERE idempotency_key IS NOT NULL;
