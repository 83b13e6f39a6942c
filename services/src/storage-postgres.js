'use strict';
// Sport records in PostgreSQL, for several nodes sharing one record store. The same records and answers as the
// embedded SQLite store; every call returns a promise. The schema comes from migrations/postgres/, applied in
// order under an advisory lock, so nodes starting together migrate once.
const fs = require('node:fs');
const path = require('node:path');
const { Pool } = require('pg');
const { summarize } = require('./ride-summary');
const { DEFAULT_SPEED_UNIT } = require('./ride-samples');

const MIGRATIONS_DIR = path.join(__dirname, '..', 'migrations', 'postgres');
// Any fixed number: the key of the lock that serialises migrations between nodes.
const MIGRATION_LOCK = 741852963;

/** The address without its password, for log lines. */
function describeDatabase(url) {
  try {
    const u = new URL(url);
    return `${u.protocol}//${u.username ? `${decodeURIComponent(u.username)}@` : ''}${u.host}${u.pathname}`;
  } catch {
    return '(unparsable database address)';
  }
}

function migrationFiles() {
  return fs.readdirSync(MIGRATIONS_DIR).filter((f) => /^\d+-[a-z0-9-]+\.sql$/.test(f)).sort();
}

const ADD_WEEK = `INSERT INTO week_totals (scope, week, rides, distance_km, duration_s, calorie)
  VALUES ($1, $2, 1, $3, $4, $5)
  ON CONFLICT (scope, week) DO UPDATE SET rides = week_totals.rides + 1,
    distance_km = week_totals.distance_km + EXCLUDED.distance_km,
    duration_s = week_totals.duration_s + EXCLUDED.duration_s, calorie = week_totals.calorie + EXCLUDED.calorie`;

/** Add a ride to its week's totals, its account's and everyone's. */
async function addWeek(client, accountId, s, durationS) {
  for (const scope of [accountId, '']) await client.query(ADD_WEEK, [scope, s.week, s.distanceKm, durationS, s.calorie]);
}

/** Steps of a migration that SQL alone cannot take, run in its transaction right after its file. */
const AFTER_MIGRATION = {
  // The rows stored one sample a row get their lists, chart series, week and week totals; then the samples go.
  async '003-ride-summaries'(client) {
    const { rows } = await client.query(`SELECT r.id, r.account_id, r.start_time, r.sum_mileage, r.sum_duration,
      r.sum_calorie,
      COALESCE((SELECT array_agg(s.value ORDER BY s.idx) FROM samples s WHERE s.record_id = r.id AND s.kind = 'pace'),
               '{}') AS pace_list,
      COALESCE((SELECT array_agg(s.value ORDER BY s.idx) FROM samples s WHERE s.record_id = r.id AND s.kind = 'rpm'),
               '{}') AS rpm_list
      FROM records r ORDER BY r.id`);
    for (const row of rows) {
      const rec = {
        startTime: row.start_time, sumMileage: row.sum_mileage, sumCalorie: row.sum_calorie,
        paceList: row.pace_list, rpmList: row.rpm_list,
      };
      const s = summarize(rec);
      await client.query(`UPDATE records SET pace_list = $2, rpm_list = $3, pace_chart = $4, rpm_chart = $5, week = $6
        WHERE id = $1`, [row.id, JSON.stringify(rec.paceList), JSON.stringify(rec.rpmList),
        JSON.stringify(s.paceChart), JSON.stringify(s.rpmChart), s.week]);
      await addWeek(client, row.account_id, s, Number(row.sum_duration));
    }
    await client.query('DROP TABLE samples');
  },
};

async function migrate(pool) {
  const client = await pool.connect();
  try {
    await client.query('BEGIN');
    await client.query('SELECT pg_advisory_xact_lock($1)', [MIGRATION_LOCK]);
    await client.query(`CREATE TABLE IF NOT EXISTS schema_migrations (
      version TEXT PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())`);
    const done = new Set((await client.query('SELECT version FROM schema_migrations')).rows.map((r) => r.version));
    const applied = [];
    for (const file of migrationFiles()) {
      const version = file.replace(/\.sql$/, '');
      if (done.has(version)) continue;
      await client.query(fs.readFileSync(path.join(MIGRATIONS_DIR, file), 'utf8'));
      if (AFTER_MIGRATION[version]) await AFTER_MIGRATION[version](client);
      await client.query('INSERT INTO schema_migrations (version) VALUES ($1)', [version]);
      applied.push(version);
    }
    await client.query('COMMIT');
    return applied;
  } catch (err) {
    await client.query('ROLLBACK').catch(() => {});
    throw err;
  } finally {
    client.release();
  }
}

const BASE_COLUMNS = 'id, account_id, start_time, sum_mileage, sum_duration, sum_calorie, device_type, turns, speed_unit, '
  + 'received_at';
const FULL_COLUMNS = `${BASE_COLUMNS}, pace_list, rpm_list`;
const SUMMARY_COLUMNS = `${BASE_COLUMNS}, pace_chart, rpm_chart, week`;
// Ids are positive: below this is every record.
const ANY_ID = Number.MAX_SAFE_INTEGER;

function base(row) {
  return {
    id: Number(row.id),
    accountId: row.account_id,
    startTime: row.start_time,
    sumMileage: row.sum_mileage,
    sumDuration: Number(row.sum_duration),
    sumCalorie: row.sum_calorie,
    deviceType: row.device_type,
    turns: Number(row.turns),
    speedUnit: row.speed_unit,
  };
}

function toRecord(row) {
  return {
    ...base(row), paceList: JSON.parse(row.pace_list), rpmList: JSON.parse(row.rpm_list), receivedAt: row.received_at,
  };
}

function toSummary(row) {
  return {
    ...base(row), receivedAt: row.received_at, week: row.week,
    paceChart: JSON.parse(row.pace_chart), rpmChart: JSON.parse(row.rpm_chart),
  };
}

function toWeek(row) {
  return {
    week: row.week, rides: Number(row.rides), distanceKm: row.distance_km, durationS: Number(row.duration_s),
    calorie: row.calorie,
  };
}

/** Connect, migrate, and resolve to the store. `url` is a postgres:// or postgresql:// address. */
async function openPostgresStorage(url, { log = () => {} } = {}) {
  const pool = new Pool({
    connectionString: url,
    max: 10,
    connectionTimeoutMillis: 5000,
    idleTimeoutMillis: 30000,
    statement_timeout: 10000,
  });
  // An idle client that loses its server must not take the process down; the next query reconnects.
  pool.on('error', (err) => log(`postgres ${describeDatabase(url)}: idle connection failed: ${err.message}`));
  try {
    const applied = await migrate(pool);
    if (applied.length) log(`postgres ${describeDatabase(url)}: applied ${applied.join(', ')}`);
  } catch (err) {
    await pool.end().catch(() => {});
    throw new Error(`postgres ${describeDatabase(url)}: ${err.message}`);
  }

  const older = async (columns, { accountId, before, limit }) => (accountId === undefined
    ? await pool.query(`SELECT ${columns} FROM records WHERE id < $1 ORDER BY id DESC LIMIT $2`, [before, limit])
    : await pool.query(`SELECT ${columns} FROM records WHERE account_id = $1 AND id < $2 ORDER BY id DESC LIMIT $3`,
      [accountId, before, limit])).rows;
  const newer = async (columns, { accountId, after, limit }) => (accountId === undefined
    ? await pool.query(`SELECT ${columns} FROM records WHERE id > $1 ORDER BY id ASC LIMIT $2`, [after, limit])
    : await pool.query(`SELECT ${columns} FROM records WHERE account_id = $1 AND id > $2 ORDER BY id ASC LIMIT $3`,
      [accountId, after, limit])).rows;

  let closed = false;
  return {
    kind: 'postgres',
    /**
     * Store a validated record in one transaction; resolves to { id, duplicate }. With an idempotency key that an
     * earlier record carries (on any node), nothing is stored and that record's id comes back with duplicate true.
     */
    async saveRecord(rec, key) {
      const s = summarize(rec);
      const client = await pool.connect();
      try {
        await client.query('BEGIN');
        const { rows } = await client.query(
          `INSERT INTO records
             (account_id, start_time, sum_mileage, sum_duration, sum_calorie, device_type, turns, received_at,
              idempotency_key, pace_list, rpm_list, pace_chart, rpm_chart, week, speed_unit)
           VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)
           ON CONFLICT (idempotency_key) WHERE idempotency_key IS NOT NULL DO NOTHING RETURNING id`,
          [rec.accountId, rec.startTime, rec.sumMileage, rec.sumDuration, rec.sumCalorie, rec.deviceType, rec.turns,
            new Date().toISOString(), key === undefined ? null : key, JSON.stringify(rec.paceList),
            JSON.stringify(rec.rpmList), JSON.stringify(s.paceChart), JSON.stringify(s.rpmChart), s.week,
            rec.speedUnit || DEFAULT_SPEED_UNIT],
        );
        if (rows.length === 0) {
          // Two nodes racing with one key: the unique index let one of them in; this is the other.
          await client.query('ROLLBACK');
          const earlier = await client.query('SELECT id FROM records WHERE idempotency_key = $1', [key]);
          return { id: Number(earlier.rows[0].id), duplicate: true };
        }
        const id = rows[0].id;
        await addWeek(client, rec.accountId, s, rec.sumDuration);
        await client.query('COMMIT');
        return { id: Number(id), duplicate: false };
      } catch (err) {
        await client.query('ROLLBACK').catch(() => {});
        throw err;
      } finally {
        client.release();
      }
    },
    /** Whole records (sample lists included), newest first, below the id `before`; optionally one account's. */
    async listRecords({ accountId, before = ANY_ID, limit = 100 } = {}) {
      return (await older(FULL_COLUMNS, { accountId, before, limit })).map(toRecord);
    },
    /** The same records, each as its JSON text, built around the stored list texts. */
    async listRecordTexts({ accountId, before = ANY_ID, limit = 100 } = {}) {
      return (await older(FULL_COLUMNS, { accountId, before, limit })).map((row) => ({
        id: Number(row.id),
        json: `${JSON.stringify(base(row)).slice(0, -1)},"paceList":${row.pace_list},"rpmList":${row.rpm_list},`
          + `"receivedAt":${JSON.stringify(row.received_at)}}`,
      }));
    },
    /** One page of the records page, as in the SQLite store. */
    async ridesPage({ accountId, before, after, limit = 10 } = {}) {
      const rows = after !== undefined
        ? (await newer(SUMMARY_COLUMNS, { accountId, after, limit })).reverse()
        : await older(SUMMARY_COLUMNS, { accountId, before: before === undefined ? ANY_ID : before, limit });
      const rides = rows.map(toSummary);
      const top = rides.length ? rides[0].id : after;
      const bottom = rides.length ? rides[rides.length - 1].id : before;
      const hasNewer = top !== undefined && (await newer('1', { accountId, after: top, limit: 1 })).length > 0;
      const hasOlder = bottom !== undefined && (await older('1', { accountId, before: bottom, limit: 1 })).length > 0;
      return { rides, newer: hasNewer, older: hasOlder };
    },
    /** Week totals, latest week first: of the named `weeks` (Mondays), or else of the `limit` latest weeks. */
    async weekTotals({ accountId, weeks, limit = 12 } = {}) {
      const scope = accountId === undefined ? '' : accountId;
      const { rows } = weeks !== undefined
        ? await pool.query('SELECT * FROM week_totals WHERE scope = $1 AND week = ANY($2::text[]) ORDER BY week DESC',
          [scope, [...new Set(weeks)]])
        : await pool.query('SELECT * FROM week_totals WHERE scope = $1 ORDER BY week DESC LIMIT $2', [scope, limit]);
      return rows.map(toWeek);
    },
    /** One whole record by its id, or null. */
    async getRecord(id) {
      const { rows } = await pool.query(`SELECT ${FULL_COLUMNS} FROM records WHERE id = $1`, [id]);
      return rows.length ? toRecord(rows[0]) : null;
    },
    /** One record as the records page has it (chart series, no lists), or null. */
    async getRide(id) {
      const { rows } = await pool.query(`SELECT ${SUMMARY_COLUMNS} FROM records WHERE id = $1`, [id]);
      return rows.length ? toSummary(rows[0]) : null;
    },
    /** The id of the record stored under an idempotency key, or null. */
    async recordIdForKey(key) {
      const { rows } = await pool.query('SELECT id FROM records WHERE idempotency_key = $1', [key]);
      return rows.length ? Number(rows[0].id) : null;
    },
    /** When the newest `limit` records of an account arrived (ISO texts), newest first. */
    async recentReceipts({ accountId, limit }) {
      const { rows } = await pool.query(
        'SELECT received_at FROM records WHERE account_id = $1 ORDER BY id DESC LIMIT $2', [accountId, limit]);
      return rows.map((r) => r.received_at);
    },
    /** Resolves when the database answers. */
    async ping() {
      await pool.query('SELECT 1');
    },
    async close() {
      if (closed) return;
      closed = true;
      await pool.end();
    },
  };
}

function isPostgresUrl(url) {
  return /^postgres(ql)?:\/\//i.test(String(url));
}

module.exports = { openPostgresStorage, isPostgresUrl, describeDatabase, migrationFiles };
