'use strict';
// Sport records in SQLite (WAL): one row per ride and one row per ten-second sample.
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');

const SCHEMA = `
CREATE TABLE IF NOT EXISTS records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL,
  start_time TEXT NOT NULL,
  sum_mileage TEXT NOT NULL,
  sum_duration INTEGER NOT NULL,
  sum_calorie TEXT NOT NULL,
  device_type INTEGER NOT NULL,
  turns INTEGER NOT NULL,
  received_at TEXT NOT NULL,
  idempotency_key TEXT
);
CREATE INDEX IF NOT EXISTS records_by_account ON records(account_id, id);
CREATE TABLE IF NOT EXISTS samples (
  record_id INTEGER NOT NULL REFERENCES records(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('pace', 'rpm')),
  idx INTEGER NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (record_id, kind, idx)
) WITHOUT ROWID;
`;

function openStorage(dataDir) {
  fs.mkdirSync(dataDir, { recursive: true });
  const db = new Database(path.join(dataDir, 'records.sqlite'));
  db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = ON');
  db.pragma('busy_timeout = 2000');
  db.exec(SCHEMA);
  // Databases made before the idempotency key get its column; the index makes a key unique.
  if (!db.prepare('PRAGMA table_info(records)').all().some((c) => c.name === 'idempotency_key')) {
    db.exec('ALTER TABLE records ADD COLUMN idempotency_key TEXT');
  }
  db.exec('CREATE UNIQUE INDEX IF NOT EXISTS records_by_key ON records(idempotency_key) WHERE idempotency_key IS NOT NULL');

  const insertRecord = db.prepare(`INSERT INTO records
    (account_id, start_time, sum_mileage, sum_duration, sum_calorie, device_type, turns, received_at, idempotency_key)
    VALUES (@accountId, @startTime, @sumMileage, @sumDuration, @sumCalorie, @deviceType, @turns, @receivedAt, @key)`);
  const selectByKey = db.prepare('SELECT id FROM records WHERE idempotency_key = ?');
  const insertSample = db.prepare('INSERT INTO samples (record_id, kind, idx, value) VALUES (?, ?, ?, ?)');
  const selectAll = db.prepare('SELECT * FROM records ORDER BY id DESC LIMIT ?');
  const selectByAccount = db.prepare('SELECT * FROM records WHERE account_id = ? ORDER BY id DESC LIMIT ?');
  const selectSamples = db.prepare('SELECT kind, value FROM samples WHERE record_id = ? ORDER BY kind, idx');

  const save = db.transaction((rec, key) => {
    if (key !== undefined) {
      const earlier = selectByKey.get(key);
      if (earlier) return { id: earlier.id, duplicate: true };
    }
    const { lastInsertRowid } = insertRecord.run({
      accountId: rec.accountId,
      startTime: rec.startTime,
      sumMileage: rec.sumMileage,
      sumDuration: rec.sumDuration,
      sumCalorie: rec.sumCalorie,
      deviceType: rec.deviceType,
      turns: rec.turns,
      receivedAt: new Date().toISOString(),
      key: key === undefined ? null : key,
    });
    const id = Number(lastInsertRowid);
    rec.paceList.forEach((v, i) => insertSample.run(id, 'pace', i, v));
    rec.rpmList.forEach((v, i) => insertSample.run(id, 'rpm', i, v));
    return { id, duplicate: false };
  });

  function toRecord(row) {
    const paceList = [];
    const rpmList = [];
    for (const s of selectSamples.all(row.id)) (s.kind === 'pace' ? paceList : rpmList).push(s.value);
    return {
      id: row.id,
      accountId: row.account_id,
      startTime: row.start_time,
      sumMileage: row.sum_mileage,
      sumDuration: row.sum_duration,
      sumCalorie: row.sum_calorie,
      deviceType: row.device_type,
      turns: row.turns,
      paceList,
      rpmList,
      receivedAt: row.received_at,
    };
  }

  return {
    kind: 'sqlite',
    /**
     * Store a validated record in one transaction; returns { id, duplicate }. With an idempotency key that an
     * earlier record carries, nothing is stored and that record's id comes back with duplicate true.
     */
    saveRecord(rec, key) {
      return save(rec, key);
    },
    /** Newest first, optionally one account's only. */
    listRecords({ accountId, limit = 100 } = {}) {
      const rows = accountId === undefined ? selectAll.all(limit) : selectByAccount.all(accountId, limit);
      return rows.map(toRecord);
    },
    ping() {},
    close() {
      if (db.open) db.close();
    },
  };
}

module.exports = { openStorage };
