'use strict';
// Sport records in PostgreSQL, for several nodes sharing one record store. The same records and answers as the
// embedded SQLite store; every call returns a promise. The schema comes from migrations/postgres/, applied in
// order under an advisory lock, so nodes starting together migrate once.
const fs = require('node:fs');
const path = require('node:path');
const { Pool } = require('pg');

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

const LIST_SQL = `
SELECT r.*,
  COALESCE((SELECT array_agg(s.value ORDER BY s.idx) FROM samples s WHERE s.record_id = r.id AND s.kind = 'pace'),
           '{}') AS pace_list,
  COALESCE((SELECT array_agg(s.value ORDER BY s.idx) FROM samples s WHERE s.record_id = r.id AND s.kind = 'rpm'),
           '{}') AS rpm_list
FROM records r`;

function toRecord(row) {
  return {
    id: Number(row.id),
    accountId: row.account_id,
    startTime: row.start_time,
    sumMileage: row.sum_mileage,
    sumDuration: Number(row.sum_duration),
    sumCalorie: row.sum_calorie,
    deviceType: row.device_type,
    turns: Number(row.turns),
    paceList: row.pace_list,
    rpmList: row.rpm_list,
    receivedAt: row.received_at,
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

  let closed = false;
  return {
    kind: 'postgres',
    /**
     * Store a validated record in one transaction; resolves to { id, duplicate }. With an idempotency key that an
     * earlier record carries (on any node), nothing is stored and that record's id comes back with duplicate true.
     */
    async saveRecord(rec, key) {
      const client = await pool.connect();
      try {
        await client.query('BEGIN');
        const { rows } = await client.query(
          `INSERT INTO records
             (account_id, start_time, sum_mileage, sum_duration, sum_calorie, device_type, turns, received_at,
              idempotency_key)
           VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)
           ON CONFLICT (idempotency_key) WHERE idempotency_key IS NOT NULL DO NOTHING RETURNING id`,
          [rec.accountId, rec.startTime, rec.sumMileage, rec.sumDuration, rec.sumCalorie, rec.deviceType, rec.turns,
            new Date().toISOString(), key === undefined ? null : key],
        );
        if (rows.length === 0) {
          // Two nodes racing with one key: the unique index let one of them in; this is the other.
          await client.query('ROLLBACK');
          const earlier = await client.query('SELECT id FROM records WHERE idempotency_key = $1', [key]);
          return { id: Number(earlier.rows[0].id), duplicate: true };
        }
        const id = rows[0].id;
        const kinds = [];
        const idxs = [];
        const values = [];
        for (const [kind, list] of [['pace', rec.paceList], ['rpm', rec.rpmList]]) {
          list.forEach((v, i) => {
            kinds.push(kind);
            idxs.push(i);
            values.push(v);
          });
        }
        if (values.length) {
          await client.query(
            `INSERT INTO samples (record_id, kind, idx, value)
             SELECT $1, k, i, v FROM unnest($2::text[], $3::int[], $4::text[]) AS t(k, i, v)`,
            [id, kinds, idxs, values],
          );
        }
        await client.query('COMMIT');
        return { id: Number(id), duplicate: false };
      } catch (err) {
        await client.query('ROLLBACK').catch(() => {});
        throw err;
      } finally {
        client.release();
      }
    },
    /** Newest first, optionally one account's only. */
    async listRecords({ accountId, limit = 100 } = {}) {
      const { rows } = accountId === undefined
        ? await pool.query(`${LIST_SQL} ORDER BY r.id DESC LIMIT $1`, [limit])
        : await pool.query(`${LIST_SQL} WHERE r.account_id = $1 ORDER BY r.id DESC LIMIT $2`, [accountId, limit]);
      return rows.map(toRecord);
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
