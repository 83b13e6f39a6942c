'use strict';
// Sport records in SQLite (WAL): one row per ride holding its sample lists, the records page's share of it
// (chart series and week) and a running total per week, so that neither a page nor a list grows with the
// length of the rides.
const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');
const { summarize } = require('./ride-summary');
const { DEFAULT_SPEED_UNIT } = require('./ride-samples');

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
-- Totals of the rides started in each week (its Monday), per account and, under the scope '', of everyone
-- (an account id is never empty).
CREATE TABLE IF NOT EXISTS week_totals (
  scope TEXT NOT NULL,
  week TEXT NOT NULL,
  rides INTEGER NOT NULL,
  distance_km REAL NOT NULL,
  duration_s INTEGER NOT NULL,
  calorie REAL NOT NULL,
  PRIMARY KEY (scope, week)
) WITHOUT ROWID;
`;

// Columns added after the first version; a database made before gets them, filled from its sample rows.
const ADDED_COLUMNS = {
  pace_list: "TEXT NOT NULL DEFAULT '[]'", // JSON array of the samples as sent
  rpm_list: "TEXT NOT NULL DEFAULT '[]'",
  pace_chart: "TEXT NOT NULL DEFAULT '{\"count\":0,\"points\":[]}'", // JSON { count, points }
  rpm_chart: "TEXT NOT NULL DEFAULT '{\"count\":0,\"points\":[]}'",
  week: "TEXT NOT NULL DEFAULT ''",
};

const SUMMARY_COLUMNS = 'id, account_id, start_time, sum_mileage, sum_duration, sum_calorie, device_type, turns, '
  + 'speed_unit, received_at, pace_chart, rpm_chart, week';
const FULL_COLUMNS = 'id, account_id, start_time, sum_mileage, sum_duration, sum_calorie, device_type, turns, '
  + 'speed_unit, received_at, pace_list, rpm_list';

/** Count a ride in the totals of its week, for its account and for everyone. */
function addToWeeks(addTotal, accountId, s, durationS) {
  for (const scope of [accountId, '']) addTotal.run({ scope, week: s.week, distanceKm: s.distanceKm, durationS, calorie: s.calorie });
}

/** A record's summary (what its page draws, its week) and the columns that hold its lists and charts. */
function listColumns(rec) {
  const s = summarize(rec);
  return {
    s,
    columns: {
      paceList: JSON.stringify(rec.paceList),
      rpmList: JSON.stringify(rec.rpmList),
      paceChart: JSON.stringify(s.paceChart),
      rpmChart: JSON.stringify(s.rpmChart),
      week: s.week,
    },
  };
}

/** Bring a database of the first version (samples one per row) to this one, in one transaction. */
function migrate(db, addTotal) {
  const have = new Set(db.prepare('PRAGMA table_info(records)').all().map((c) => c.name));
  const missing = Object.keys(ADDED_COLUMNS).filter((c) => !have.has(c));
  const hasSampleRows = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'samples'").get();
  if (missing.length === 0 && !hasSampleRows) return;
  db.transaction(() => {
    for (const c of missing) db.exec(`ALTER TABLE records ADD COLUMN ${c} ${ADDED_COLUMNS[c]}`);
    const samples = hasSampleRows
      ? db.prepare('SELECT kind, value FROM samples WHERE record_id = ? ORDER BY kind, idx')
      : null;
    const update = db.prepare(`UPDATE records SET pace_list = @paceList, rpm_list = @rpmList,
      pace_chart = @paceChart, rpm_chart = @rpmChart, week = @week WHERE id = @id`);
    db.exec('DELETE FROM week_totals');
    for (const row of db.prepare('SELECT * FROM records').all()) {
      const rec = { startTime: row.start_time, sumMileage: row.sum_mileage, sumCalorie: row.sum_calorie };
      rec.paceList = [];
      rec.rpmList = [];
      if (samples) for (const s of samples.all(row.id)) (s.kind === 'pace' ? rec.paceList : rec.rpmList).push(s.value);
      else {
        rec.paceList = JSON.parse(row.pace_list);
        rec.rpmList = JSON.parse(row.rpm_list);
      }
      const { s, columns } = listColumns(rec);
      update.run({ id: row.id, ...columns });
      addToWeeks(addTotal, row.account_id, s, row.sum_duration);
    }
    if (hasSampleRows) db.exec('DROP TABLE samples');
  })();
}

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
  // Records stored before the speed unit was sent had their samples read as km/h.
  if (!db.prepare('PRAGMA table_info(records)').all().some((c) => c.name === 'speed_unit')) {
    db.exec("ALTER TABLE records ADD COLUMN speed_unit TEXT NOT NULL DEFAULT 'km/h'");
  }
  const addTotal = db.prepare(`INSERT INTO week_totals (scope, week, rides, distance_km, duration_s, calorie)
    VALUES (@scope, @week, 1, @distanceKm, @durationS, @calorie)
    ON CONFLICT (scope, week) DO UPDATE SET rides = rides + 1, distance_km = distance_km + excluded.distance_km,
      duration_s = duration_s + excluded.duration_s, calorie = calorie + excluded.calorie`);
  migrate(db, addTotal);

  const insertRecord = db.prepare(`INSERT INTO records
    (account_id, start_time, sum_mileage, sum_duration, sum_calorie, device_type, turns, speed_unit, received_at,
     idempotency_key, pace_list, rpm_list, pace_chart, rpm_chart, week)
    VALUES (@accountId, @startTime, @sumMileage, @sumDuration, @sumCalorie, @deviceType, @turns, @speedUnit,
     @receivedAt, @key, @paceList, @rpmList, @paceChart, @rpmChart, @week)`);
  const selectByKey = db.prepare('SELECT id FROM records WHERE idempotency_key = ?');
  const selectOne = db.prepare(`SELECT ${FULL_COLUMNS} FROM records WHERE id = ?`);
  const selectOneSummary = db.prepare(`SELECT ${SUMMARY_COLUMNS} FROM records WHERE id = ?`);
  // The newest `limit` records of an account: their ids rise with their arrival, so the index serves.
  const latestReceipts = db.prepare(`SELECT received_at FROM records WHERE account_id = @accountId
    ORDER BY id DESC LIMIT @limit`);

  // Newest first below a cursor (ids are never 0 or less, so "below infinity" is every record).
  const byScope = (columns, order, cmp) => ({
    all: db.prepare(`SELECT ${columns} FROM records WHERE id ${cmp} @cursor ORDER BY id ${order} LIMIT @limit`),
    one: db.prepare(`SELECT ${columns} FROM records WHERE account_id = @accountId AND id ${cmp} @cursor
      ORDER BY id ${order} LIMIT @limit`),
  });
  const query = {
    fullOlder: byScope(FULL_COLUMNS, 'DESC', '<'),
    older: byScope(SUMMARY_COLUMNS, 'DESC', '<'),
    newer: byScope(SUMMARY_COLUMNS, 'ASC', '>'),
    anyOlder: byScope('1', 'DESC', '<'),
    anyNewer: byScope('1', 'ASC', '>'),
  };
  const run = (q, { accountId, cursor, limit }) => (accountId === undefined
    ? q.all.all({ cursor, limit })
    : q.one.all({ accountId, cursor, limit }));
  const oneWeek = db.prepare('SELECT * FROM week_totals WHERE scope = @scope AND week = @week');
  const latestWeeks = db.prepare('SELECT * FROM week_totals WHERE scope = @scope ORDER BY week DESC LIMIT @limit');

  const save = db.transaction((rec, key) => {
    if (key !== undefined) {
      const earlier = selectByKey.get(key);
      if (earlier) return { id: earlier.id, duplicate: true };
    }
    const { s, columns } = listColumns(rec);
    const { lastInsertRowid } = insertRecord.run({
      accountId: rec.accountId,
      startTime: rec.startTime,
      sumMileage: rec.sumMileage,
      sumDuration: rec.sumDuration,
      sumCalorie: rec.sumCalorie,
      deviceType: rec.deviceType,
      turns: rec.turns,
      speedUnit: rec.speedUnit || DEFAULT_SPEED_UNIT,
      receivedAt: new Date().toISOString(),
      key: key === undefined ? null : key,
      ...columns,
    });
    addToWeeks(addTotal, rec.accountId, s, rec.sumDuration);
    return { id: Number(lastInsertRowid), duplicate: false };
  });

  const base = (row) => ({
    id: row.id,
    accountId: row.account_id,
    startTime: row.start_time,
    sumMileage: row.sum_mileage,
    sumDuration: row.sum_duration,
    sumCalorie: row.sum_calorie,
    deviceType: row.device_type,
    turns: row.turns,
    speedUnit: row.speed_unit,
  });
  const toRecord = (row) => ({
    ...base(row), paceList: JSON.parse(row.pace_list), rpmList: JSON.parse(row.rpm_list), receivedAt: row.received_at,
  });
  const toSummary = (row) => ({
    ...base(row), receivedAt: row.received_at, week: row.week,
    paceChart: JSON.parse(row.pace_chart), rpmChart: JSON.parse(row.rpm_chart),
  });
  const toWeek = (row) => ({
    week: row.week, rides: row.rides, distanceKm: row.distance_km, durationS: row.duration_s, calorie: row.calorie,
  });

  return {
    kind: 'sqlite',
    /**
     * Store a validated record in one transaction; returns { id, duplicate }. With an idempotency key that an
     * earlier record carries, nothing is stored and that record's id comes back with duplicate true.
     */
    saveRecord(rec, key) {
      return save(rec, key);
    },
    /** Whole records (sample lists included), newest first, below the id `before`; optionally one account's. */
    listRecords({ accountId, before = Infinity, limit = 100 } = {}) {
      return run(query.fullOlder, { accountId, cursor: before, limit }).map(toRecord);
    },
    /**
     * The same records as listRecords, each as its JSON text, built around the stored list texts so that
     * long lists are neither parsed nor written again.
     */
    listRecordTexts({ accountId, before = Infinity, limit = 100 } = {}) {
      return run(query.fullOlder, { accountId, cursor: before, limit }).map((row) => ({
        id: row.id,
        json: `${JSON.stringify(base(row)).slice(0, -1)},"paceList":${row.pace_list},"rpmList":${row.rpm_list},`
          + `"receivedAt":${JSON.stringify(row.received_at)}}`,
      }));
    },
    /**
     * One page of the records page, newest first: the rides below `before` or, given `after`, the rides just
     * above it. Each ride carries its chart series instead of its lists. Returns { rides, newer, older }: whether
     * rides exist above and below the page.
     */
    ridesPage({ accountId, before, after, limit = 10 } = {}) {
      let rows;
      if (after !== undefined) rows = run(query.newer, { accountId, cursor: after, limit }).reverse();
      else rows = run(query.older, { accountId, cursor: before === undefined ? Infinity : before, limit });
      const rides = rows.map(toSummary);
      const top = rides.length ? rides[0].id : after;
      const bottom = rides.length ? rides[rides.length - 1].id : before;
      const exists = (q, cursor) => cursor !== undefined && run(q, { accountId, cursor, limit: 1 }).length > 0;
      return { rides, newer: exists(query.anyNewer, top), older: exists(query.anyOlder, bottom) };
    },
    /** Week totals, latest week first: of the named `weeks` (Mondays), or else of the `limit` latest weeks. */
    weekTotals({ accountId, weeks, limit = 12 } = {}) {
      const scope = accountId === undefined ? '' : accountId;
      const rows = weeks !== undefined
        ? [...new Set(weeks)].sort().reverse().map((week) => oneWeek.get({ scope, week })).filter(Boolean)
        : latestWeeks.all({ scope, limit });
      return rows.map(toWeek);
    },
    /** One whole record by its id, or null. */
    getRecord(id) {
      const row = selectOne.get(id);
      return row ? toRecord(row) : null;
    },
    /** One record as the records page has it (chart series, no lists), or null. */
    getRide(id) {
      const row = selectOneSummary.get(id);
      return row ? toSummary(row) : null;
    },
    /** The id of the record stored under an idempotency key, or null. */
    recordIdForKey(key) {
      const row = selectByKey.get(key);
      return row ? row.id : null;
    },
    /** When the newest `limit` records of an account arrived (ISO texts), newest first. */
    recentReceipts({ accountId, limit }) {
      return latestReceipts.all({ accountId, limit }).map((r) => r.received_at);
    },
    ping() {},
    close() {
      if (db.open) db.close();
    },
  };
}

module.exports = { openStorage };
